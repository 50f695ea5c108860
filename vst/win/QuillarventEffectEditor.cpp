/*
 * Builds the plug-in window from a table of controls and keeps controls and parameter store in
 * step. A moved control arrives in valueChanged, which writes the store and updates the other
 * controls of the same tag. A changed parameter arrives in setParameter, which updates the
 * controls on the UI thread and on other threads only marks a bit for idle to apply. The control
 * lists hold borrowed pointers, filled by open and emptied by close. Window and editor may
 * disappear while a dialog or menu runs, so the owner scopes are asked before members are used
 * again.
 */
#include "vst/win/QuillarventEffectEditor.h"

#include <cstring>

#include "core/ChangeRecord.h"
#include "params/ParameterStore.h"
#include "params/ParameterTable.h"
#include "params/PresetFileCheck.h"
#include "params/PresetLibrary.h"
#include "params/ProcessValues.h"
#include "params/win/DialogLaunchers.h"
#include "params/win/FileDialogs.h"
#include "params/win/MenuHelpers.h"
#include "params/win/ModalDlg.h"
#include "synth/SynthEngine.h"
#include "vst/ControlTable.h"
#include "vst/EditorPictures.h"
#include "vst/QuillarventEffect.h"
#include "vst/win/EditorControls.h"
#include "vst/win/QuillarventEffectFrame.h"

namespace qv {

using namespace vstgui;

namespace {

constexpr int32_t kArpeggiatorSteps = 934;  // "Arpeggiator: Number Of Steps"
constexpr int32_t kLastLinkableParameter = kSynthParamCount - 1;
constexpr int32_t kKeyModifier = 16;
constexpr int32_t kEasyLabelWidth = 120;
constexpr CColor kEasyLabelBack{25, 63, 73};
// Wheel increment of knobs and sliders: 127 of these steps add up to 1.
constexpr float kFineWheelStep = 1.0f / 127.0f;
// Size of the bitmap cache; GetBitmap answers null for ids from here up.
constexpr int32_t kMaxPictureId = 512;

// ---- process-wide: shared by every editor of the library ----
CBitmap* bitmapCache[kMaxPictureId] = {};
// A plain counter without a lock, so editors must be created and destroyed on one thread.
int32_t liveEditors = 0;
// These two are shared by all editors, so the warning box appears once for the whole process, not
// once per window, until ResetBufferWarning.
int32_t lastSeenHostBlock = 0;
bool bufferWarningShown = false;
const EditorLaunchers* testLaunchers = nullptr;

INT_PTR RunAbout() {
  CAboutDlg dialog;
  return dialog.Show();
}

// Filled by position, so the order must follow the fields of EditorLaunchers. Preset information
// and Easy parameters are both called with just the engine, so a swap of those two could go
// unnoticed.
const EditorLaunchers kRealLaunchers = {&RunPresetInfoDialog, &RunTuningDialog, &RunEasyParametersDialog,
                                        &RunMidiLinksDialog,   &RunAbout,        &OpenUrlInBrowser};

// Division rounding toward minus infinity.
int32_t FloorHalf(int32_t v) { return v >= 0 ? v / 2 : -((1 - v) / 2); }

}  // namespace

// The store's change callback. The editor pointer must be the exact type registered in the
// constructor, as it travels through void*. The value is read back from the store, and
// setParameter decides what the calling thread may do.
int32_t NotifyEditorParameterChanged(void* editor, int32_t index) {
  auto* e = static_cast<CQuillarventEffectEditor*>(editor);
  if (e) e->setParameter(index, e->GetStore()->GetParameterNormalized(index));
  return 0;
}

// The store is taken from the engine once and used until the destructor, so the engine must
// outlive the editor.
CQuillarventEffectEditor::CQuillarventEffectEditor(CQuillarventEffect* effect, CSynthEngine* engine)
    : AEffGUIEditor(effect), effect_(effect), engine_(engine), store_(engine->GetPreset()), files_(*this, fileUi_) {
  ++liveEditors;
  // Cleared before the callback is registered, because another thread may start setting bits from
  // then on.
  for (auto& p : pending_) p.store(0, std::memory_order_relaxed);
  store_->SetChangeCallback(this, &NotifyEditorParameterChanged);
  background_ = GetBitmap(kPictureWindow);
  tabViewBackground_ = GetBitmap(kPictureTabViewBack);
  for (int32_t i = 0; i < kPageCount; ++i) {
    tabPictures_[i] = GetBitmap(kTabPictures[i]);
    pageBackgrounds_[i] = GetBitmap(kPagePictures[i]);
  }
  // A missing window picture gives a window of size 0.
  rect.top = 0;
  rect.left = 0;
  rect.bottom = int16_t(background_ ? background_->getHeight() : 0);
  rect.right = int16_t(background_ ? background_->getWidth() : 0);
  ClearControlTable();
  tuningParser_.SetKind(kChunkKindTuning, 1);
  linksParser_.SetKind(kChunkKindLinks, 1);
}

CQuillarventEffectEditor::~CQuillarventEffectEditor() {
  // The window goes first, while the store and the cached pictures its views use are still there.
  if (frame) close();
  // Without this the store would go on calling a destroyed editor.
  store_->SetChangeCallback(nullptr, nullptr);
  // The last editor gives back the cache's references; the null entries let a later editor load
  // the pictures afresh.
  if (--liveEditors == 0) {
    for (CBitmap*& b : bitmapCache) {
      if (b) b->forget();
      b = nullptr;
    }
  }
}

int32_t CQuillarventEffectEditor::GetLiveEditorCount() { return liveEditors; }

void CQuillarventEffectEditor::SetLaunchers(const EditorLaunchers* launchers) { testLaunchers = launchers; }

// Both must be reset: with the old block size kept, CheckBufferSizeWarning would return before it
// looked at the flag.
void CQuillarventEffectEditor::ResetBufferWarning() {
  bufferWarningShown = false;
  lastSeenHostBlock = 0;
}

const EditorLaunchers& CQuillarventEffectEditor::Launchers() const {
  return testLaunchers ? *testLaunchers : kRealLaunchers;
}

// Loads a picture on first use and afterwards hands out the same object. The pointer is borrowed
// from the cache. Ids of 0 or less, or beyond the cache, give null, which the callers take as no
// picture.
CBitmap* CQuillarventEffectEditor::GetBitmap(int32_t pictureId) {
  if (pictureId <= 0 || pictureId >= kMaxPictureId) return nullptr;
  CBitmap*& cached = bitmapCache[pictureId];
  if (!cached) cached = new CBitmap(pictureId);  // its first reference is the cache's
  return cached;
}

// The cast relies on open, which stores a CQuillarventEffectFrame here; null stays null.
CQuillarventEffectFrame* CQuillarventEffectEditor::GetEffectFrame() const {
  return static_cast<CQuillarventEffectFrame*>(frame);
}

// Compares with the thread that last called open. close does not clear the id, so a later
// setParameter on that thread passes this test and stops at open_ instead.
bool CQuillarventEffectEditor::OnUiThread() const { return uiThread_ == GetCurrentThreadId(); }

// ---- opening and closing ----

bool CQuillarventEffectEditor::open(void* parentWindow) {
  // A host that opens the window again without closing it first gets one window, the new one.
  if (frame) close();
  AEffGUIEditor::open(parentWindow);
  SetKnobMode(kCircularMode);
  uiThread_ = GetCurrentThreadId();
  const int32_t w = background_ ? background_->getWidth() : 0;
  const int32_t h = background_ ? background_->getHeight() : 0;
  auto* f = new CQuillarventEffectFrame(CRect(0, 0, w, h), parentWindow, this);
  // Stored before the controls are made, since CreateControlsFromTable uses it as the parent of
  // rows placed directly on the window.
  frame = f;
  f->setBackground(background_);
  window_ = f->getSystemWindow();
  fileUi_.SetOwner(window_);
  tabView_ = new CTabView(CRect(kTabViewLeft, kTabViewTop, kTabViewRight, kTabViewBottom), f,
                          CRect(kTabStripLeft, kTabStripTop, kTabStripRight, kTabStripBottom), tabViewBackground_,
                          CTabView::kPositionLeft, 0);
  // The pages must exist before the table is read: a row whose parent is null creates no control.
  for (int32_t i = 0; i < kPageCount; ++i) {
    pages_[i] = new CViewContainer(CRect(kPageLeft, kPageTop, kPageRight, kPageBottom), f, pageBackgrounds_[i]);
    tabView_->addTab(pages_[i], nullptr, tabPictures_[i]);
  }
  f->addView(tabView_);
  tabView_->setDirty();
  // The order matters: the Easy labels are placed from the knobs this step creates, and the step
  // displays must exist before they are updated.
  CreateControlsFromTable();
  CreateArpeggiatorStepDisplays();
  UpdateArpeggiatorStepDisplays();
  CreateEasyParameterLabels();
  CreateContextMenus();
  // Set last, so that idle, setParameter and the commands do nothing while the window is half
  // built.
  open_ = true;
  return true;
}

void CQuillarventEffectEditor::close() {
  // The dialogs this window opened end first (as Cancel), while what they edit is still there.
  EndDialogsOf(this);
  // From here setParameter, idle and the commands return early, so none of them reaches a control
  // while the window is taken down.
  open_ = false;
  DestroyContextMenus();
  ClearControlTable();
  // The views go with the frame: forget every pointer to them first.
  tabView_ = nullptr;
  for (auto*& p : pages_) p = nullptr;
  for (auto*& l : easyLabels_) l = nullptr;
  for (auto*& d : stepDisplays_) d = nullptr;
  controlAtRightClick_ = nullptr;
  window_ = nullptr;
  fileUi_.SetOwner(nullptr);
  AEffGUIEditor::close();
}

// Only the counts are reset; the old pointers stay in the arrays, so an entry may be read only
// below its list's count.
void CQuillarventEffectEditor::ClearControlTable() {
  for (EditorControlList& l : lists_) l.count = 0;
}

// Lists a control under its tag so that parameter changes can find it. Tags outside the range and
// controls beyond kControlsPerTag are not listed and get no updates from here.
void CQuillarventEffectEditor::Remember(int32_t tag, CControl* control) {
  if (tag < 0 || tag >= kEditorTagCount) return;
  EditorControlList& l = lists_[tag];
  if (l.count < kControlsPerTag) l.control[l.count++] = control;
}

int32_t CQuillarventEffectEditor::GetControlCount(int32_t tag) const {
  return tag >= 0 && tag < kEditorTagCount ? lists_[tag].count : 0;
}

CControl* CQuillarventEffectEditor::GetControl(int32_t tag, int32_t i) const {
  if (tag < 0 || tag >= kEditorTagCount || i < 0 || i >= lists_[tag].count) return nullptr;
  return lists_[tag].control[i];
}

void CQuillarventEffectEditor::CreateControlsFromTable() {
  CreateControlsFromTable(GetControlTable(), kControlTableRowCount);
}

void CQuillarventEffectEditor::CreateControlsFromTable(const ControlTableRow* table, int32_t count) {
  int32_t groupCounter = 0;
  int32_t previousTag = -1;
  for (int32_t r = 0; r < count; ++r) {
    const ControlTableRow& row = table[r];
    // The buttons of a radio group must stand in consecutive rows: three rows of one tag get the
    // group values 0, 1 and 2, and a row of another tag between them would restart the count at 0.
    if (row.tag != previousTag) groupCounter = 0;
    previousTag = row.tag;
    CViewContainer* parent = nullptr;
    CRect size(row.left, row.top, row.right, row.bottom);
    CBitmap* pageBackground = nullptr;
    if (row.parent == kParentFrame) {
      parent = frame;
    } else if (row.parent == kParentTabView) {
      parent = tabView_;
      // Table positions count from the window's corner, a child's from its parent's: a left edge
      // of kTabViewLeft + 10 becomes 10.
      size.offset(-kTabViewLeft, -kTabViewTop);
    } else if (row.parent >= 0 && row.parent < kPageCount) {
      parent = pages_[row.parent];
      pageBackground = pageBackgrounds_[row.parent];
      // Pages have an origin of their own, different constants from the tab view's, for the same
      // conversion.
      size.offset(-kPageOriginX, -kPageOriginY);
    }
    // Covers unknown parent codes as well as pages that were not created.
    if (!parent) continue;
    const int32_t tag = row.tag;
    const float value = store_->GetParameterNormalized(tag);
    const ValueNameList names = tag < kStoreParamCount ? GetParameterValueNames(tag) : nullptr;
    const int32_t listed = tag < kStoreParamCount ? GetParameterItemCount(tag) : 0;
    // At least 1, so that a parameter without a list gets the maximum 0 and not -1; a list of 5
    // items gives the range 0 to 4.
    const int32_t itemCount = listed > 0 ? listed : 1;
    CControl* control = nullptr;
    switch (row.kind) {
      case kControlKnob: {
        control = new CAnimKnob(size, this, tag, GetBitmap(row.picture), CPoint(0, 0));
        control->setValue(value);
        control->setWheelInc(kFineWheelStep);
        break;
      }
      case kControlOnOff:
        control = new COnOffButton(size, this, tag, GetBitmap(row.picture), 0);
        control->setValue(value);
        control->setWheelInc(1.0f);
        break;
      case kControlSteppedMenu:
      case kControlMenu: {
        // Without a picture or a list of names no menu is made, and the row is skipped below.
        if (row.picture == 0 || !names) break;
        // The table's style (a pop-up without text); the face still shows the item it is at.
        auto* menu = new CValueOptionMenu(size, this, tag, GetBitmap(row.picture), kPopupStyle | kNoTextStyle,
                                          row.kind == kControlSteppedMenu);
        // The list ends at a null pointer or at an empty name, whichever comes first.
        for (int32_t i = 0; names[i] && names[i][0]; ++i) {
          char entry[COptionMenu::kEntryLength + 1];
          int32_t n = 0;
          // An entry takes only the first line of a name, cut to kEntryLength characters:
          // "Low\nPass" becomes "Low". The buffer's extra byte holds the terminator.
          while (names[i][n] && names[i][n] != '\n' && n < COptionMenu::kEntryLength) {
            entry[n] = names[i][n];
            ++n;
          }
          entry[n] = 0;
          menu->addEntry(entry);
        }
        control = menu;
        control->setValue(value);
        control->setWheelInc(1.0f);
        break;
      }
      case kControlSlider: {
        CBitmap* handle = GetBitmap(row.picture);
        const CPoint offset(size.left, size.top);  // the page picture behind the slider
        // The picture decides the direction: the flat handle makes a horizontal slider, every
        // other handle a vertical one.
        if (row.picture == kPictureHandleFlat) {
          const int32_t hw = handle ? handle->getWidth() : 0;
          // The end position leaves room for the handle: from 10 to 110 with a handle 20 wide, its
          // left edge travels from 10 to 90.
          control = new CHorizontalSlider(size, this, tag, size.left, size.right - hw, handle, pageBackground, offset,
                                          kHorizontal | kLeft);
        } else {
          const int32_t hh = handle ? handle->getHeight() : 0;
          control = new CVerticalSlider(size, this, tag, size.top, size.bottom - hh, handle, pageBackground, offset,
                                        kVertical | kBottom);
        }
        control->setValue(value);
        control->setTransparency(false);
        control->setWheelInc(kFineWheelStep);
        break;
      }
      case kControlUpDown: {
        if (row.picture == 0) break;
        // The direction comes from the picture alone; any picture but the up one steps down.
        const float step = row.picture == kPictureStepUp ? 1.0f : -1.0f;
        control = new CUpDownButton(size, this, tag, GetBitmap(row.picture), step);
        control->setMin(0.0f);
        control->setMax(float(itemCount - 1));
        // Tags from kFirstDialogCommand on are commands without a parameter, so there is no value
        // to show.
        if (tag < kFirstDialogCommand) control->setValue(value);
        break;
      }
      case kControlGroupButton: {
        if (row.picture == 0) break;
        // The button's place in its group is the value it selects, so the row order must match the
        // parameter's item order.
        control = new CGroupButton(size, this, tag, GetBitmap(row.picture), float(groupCounter));
        control->setMin(0.0f);
        control->setMax(float(itemCount - 1));
        control->setValue(value);
        control->setWheelInc(1.0f);
        ++groupCounter;
        break;
      }
      case kControlInvisible:
        control = new CTransparentButton(size, this, tag);
        break;
      default:  // group areas and anything else create nothing
        break;
    }
    if (!control) continue;
    // The container holds the control from here on; the list only borrows the pointer, which is
    // why close empties it before the frame goes.
    parent->addView(control);
    Remember(tag, control);
  }
}

void CQuillarventEffectEditor::CreateArpeggiatorStepDisplays() {
  const ControlTableRow* rows = GetStepDisplayTable();
  CViewContainer* page = pages_[8];
  if (!page) return;
  for (int32_t i = 0; i < kStepDisplayCount; ++i) {
    CRect size(rows[i].left, rows[i].top, rows[i].right, rows[i].bottom);
    size.offset(-kPageOriginX, -kPageOriginY);
    // These displays carry no parameter tag and are not in the control lists, so only
    // UpdateArpeggiatorStepDisplays refreshes them.
    stepDisplays_[i] = new CParamDisplay(size, GetBitmap(rows[i].picture), kNoTextStyle);
    page->addView(stepDisplays_[i]);
  }
}

void CQuillarventEffectEditor::UpdateArpeggiatorStepDisplays() {
  if (!stepDisplays_[0]) return;  // only while the window exists
  CBitmap* lamp = GetBitmap(kPictureLamp);
  const int32_t h = lamp ? lamp->getHeight() / 2 : 0;
  // The step count sits above the low 7 bits of the word: 896 gives n = 7, and since the test
  // below is i <= n, lamps 0 to 7 light. A word of 0 still lights the first.
  const int32_t n = store_->GetParameterWord(kArpeggiatorSteps) >> 7;
  for (int32_t i = 0; i < kStepDisplayCount; ++i) {
    stepDisplays_[i]->setBackOffset(CPoint(0, i <= n ? h : 0));
    stepDisplays_[i]->setDirty();
  }
}

void CQuillarventEffectEditor::CreateEasyParameterLabels() {
  CViewContainer* page = pages_[0];
  if (!page) return;
  for (int32_t i = 0; i < kEasySlotCount; ++i) {
    CControl* knob = GetControl(kFirstEasyParam + i, 0);
    if (!knob) continue;
    const CRect& k = knob->getViewSize();
    // Widens the knob's rectangle evenly on both sides. A knob 41 wide gives 79 / 2 = 39, so the
    // label is 41 + 78 = 119 wide. Rounding down also holds for a knob wider than the label: 121
    // gives -1, which narrows it to 119.
    const int32_t a = FloorHalf(kEasyLabelWidth - k.width());
    auto* label = new CTextLabel(CRect(k.left - a, k.bottom + 8, k.right + a, k.bottom + 24), "text", nullptr, 0);
    label->setHoriAlign(kCenterText);
    label->setBackColor(kEasyLabelBack);
    page->addView(label);
    easyLabels_[i] = label;
  }
}

// Runs at each idle, so label texts and Easy knobs catch up with slot changes that nobody
// announced to the editor.
void CQuillarventEffectEditor::RefreshEasyParameterLabels() {
  if (!open_) return;
  EasySlot* slots = GetEasySlots();
  if (!slots) return;
  for (int32_t i = 0; i < kEasySlotCount; ++i) {
    if (easyLabels_[i]) easyLabels_[i]->setText(slots[i].label);
    // A slot without parameters keeps its knob where it is.
    if (LoadEasySlotCount(slots[i]) < 1) continue;
    // With several parameters in a slot the knob follows the first. The setParameter call below
    // moves only the knob on screen and writes nothing to the store.
    const int32_t first = LoadEasySlotParameter(slots[i], 0);
    if (first < 0 || first >= kStoreParamCount) continue;
    setParameter(kFirstEasyParam + i, store_->GetParameterNormalized(first));
  }
}

// Answers false only when this editor ended while the box was up; the caller must then return
// without touching a member.
bool CQuillarventEffectEditor::CheckBufferSizeWarning() {
  const int32_t b = engine_->GetLastHostBlockSize();
  // The rest runs only when the block size has changed since the last look by any editor.
  if (b == lastSeenHostBlock) return true;
  lastSeenHostBlock = b;
  if (!engine_->IsMuted() || bufferWarningShown) return true;
  // Set before the box opens: its message loop can let idle run again, which would otherwise open
  // a second box.
  bufferWarningShown = true;
  // The box belongs to this editor: the host may close the window or delete the instance while
  // it is up, and then nothing here is touched any more.
  CDialogOwnerScope owner(this);
  ShowMessageBox(nullptr, "Quillarvent", kBufferWarning);
  return !owner.OwnerEnded();
}

// ---- both ways between controls and parameters ----

void CQuillarventEffectEditor::idle() {
  AEffGUIEditor::idle();
  if (!open_) return;
  if (!CheckBufferSizeWarning()) return;
  RefreshEasyParameterLabels();
  ApplyPendingParameters();
}

// Merges two sources of changes, the bits other threads left in pending_ and the engine's own
// list. Values are read from the store now, so several changes of one parameter between two idles
// end in one update with the latest value.
void CQuillarventEffectEditor::ApplyPendingParameters() {
  EngineChanges changes;
  const bool fromEngine = engine_->TakeChanges(changes);
  for (int32_t w = 0; w < int32_t(sizeof pending_ / sizeof pending_[0]); ++w) {
    // Reads and clears in one step, so a bit set meanwhile is kept for the next idle. The acquire
    // pairs with the release in setParameter.
    uint32_t bits = pending_[w].exchange(0, std::memory_order_acquire);
    if (fromEngine && w < kChangeWords) bits |= changes.parameters[w];
    while (bits) {
      // Takes the set bits from the lowest up. In word 2 the bits 101000 give b = 3 and then 5,
      // that is, parameters 67 and 69.
      const int32_t b = __builtin_ctz(bits);
      bits &= bits - 1;
      const int32_t index = w * 32 + b;
      if (index < kStoreParamCount) setParameter(index, store_->GetParameterNormalized(index));
    }
  }
}

// The Easy knobs are not covered here; RefreshEasyParameterLabels moves them at the next idle.
void CQuillarventEffectEditor::RefreshAllParameters() {
  for (int32_t index = 0; index < kSynthParamCount; ++index) setParameter(index, store_->GetParameterNormalized(index));
}

// Answers false before anything is staged for a null path, a file that is no preset or a failed
// read. Whole and partial presets each go through their own parser.
bool CQuillarventEffectEditor::LoadPresetFile(const char* path) {
  bool partial = false;
  if (!path || !IsPresetFile(path, &partial)) return false;
  ChunkDataParser& parser = partial ? files_.GetPartialFileParser() : files_.GetPresetFileParser();
  int32_t size = 0;
  if (ReadFileAsHostChunk(parser, path, &size) != kChunkOk) return false;
  SetChunk(partial ? kChunkKindPartial : kChunkKindPreset, parser.GetBuffer(), size);
  // Must follow SetChunk, which is given the buffer in the host's form.
  ChunkHeaderToMemoryOrder(parser.GetBuffer());  // the parser keeps the file in its own form
  return true;
}

// Shows a value on the controls of a parameter; the store is not written here. Indices outside the
// store are ignored.
void CQuillarventEffectEditor::setParameter(int32_t index, float value) {
  if (index < 0 || index >= kStoreParamCount) return;
  // The value passed in is dropped and read from the store later. Parameter 70 sets bit 6 of word
  // 2, as 70 = 2 * 32 + 6.
  if (!OnUiThread()) {
    // Another thread (a host automating from its audio thread): the controls follow at idle.
    pending_[index >> 5].fetch_or(1u << (index & 31), std::memory_order_release);
    return;
  }
  if (!open_) return;
  const EditorControlList& l = lists_[index];
  for (int32_t i = 0; i < l.count; ++i) {
    CControl* c = l.control[i];
    // Idle repeats calls with unchanged values, for the Easy knobs above all, and these must not
    // cause a redraw each time.
    if (c->getValue() == value) continue;
    c->setValue(value);
    c->setDirty();
  }
  if (index == kArpeggiatorSteps) UpdateArpeggiatorStepDisplays();
}

// Called by a control after the user changed it. Tags below kFirstDialogCommand are parameters;
// for the others the value does not matter and the tag picks a command.
void CQuillarventEffectEditor::valueChanged(CDrawContext*, CControl* control) {
  if (!control) return;
  const int32_t tag = control->getTag();
  const float x = control->getValue();
  if (tag >= 0 && tag < kFirstDialogCommand) {
    // The store in its own units (item indices for listed parameters), never the host's 0..1.
    store_->SetParameterNormalized(tag, x, true);
    const EditorControlList& l = lists_[tag];
    for (int32_t i = 0; i < l.count; ++i) {
      // The sender already shows its value; only its fellows, such as the other buttons of a radio
      // group, need it.
      if (l.control[i] == control) continue;
      l.control[i]->setValue(x);
      l.control[i]->setDirty();
    }
    // The loop above does not pass through setParameter, so the lamps need their own update.
    if (tag == kArpeggiatorSteps) UpdateArpeggiatorStepDisplays();
    return;
  }
  // Nothing may follow the chosen command here, since the editor may be gone when a dialog
  // returns.
  switch (tag) {
    case 1042: ShowPresetInfoDialog(); break;
    case 1043: ShowTuningDialog(); break;
    case 1044: ShowMidiLinksDialog(control); break;
    case 1045: ShowEasyParametersDialog(); break;
    case 1046: ShowAboutDialog(); break;
    case 1047: OpenMakerWebPage(); break;
    default: break;
  }
}

bool CQuillarventEffectEditor::onKeyDown(vst2::VstKeyCode& key) {
  // Tested for equality, so the key together with a further modifier goes to the base class, as do
  // letters not listed here.
  if (frame && key.modifier == kKeyModifier) {
    switch (key.character) {
      case 'l': ShowMidiLinksDialog(nullptr); return true;
      case 'i': ShowPresetInfoDialog(); return true;
      case 't': ShowTuningDialog(); return true;
      case 'e': ShowEasyParametersDialog(); return true;
      default: break;
    }
  }
  return AEffGUIEditor::onKeyDown(key);
}

// ---- commands ----

// Each dialog belongs to this editor, which ends it when it closes. The host may close the
// window or delete the instance (and with it this editor) while a dialog runs: after a launcher
// returns, nothing here touches the editor any more.
void CQuillarventEffectEditor::ShowPresetInfoDialog() {
  if (!open_) return;
  CDialogOwnerScope owner(this);
  Launchers().presetInfo(engine_);
}

void CQuillarventEffectEditor::ShowTuningDialog() {
  if (!open_) return;
  CDialogOwnerScope owner(this);
  Launchers().tuning(engine_, &tuningParser_);
}

void CQuillarventEffectEditor::ShowEasyParametersDialog() {
  if (!open_) return;
  CDialogOwnerScope owner(this);
  Launchers().easyParameters(engine_);
}

void CQuillarventEffectEditor::ShowMidiLinksDialog(CView* control) {
  if (!open_) return;
  // The keyboard shortcut passes no control; the one under the mouse is taken instead, and there
  // may be none.
  if (!control) control = GetEffectFrame()->GetControlUnderMouse();
  int32_t p = 0;
  // Only a parameter a link can drive starts the dialog: not the Easy knobs, not a command.
  if (control && control->isTypeOf("CControl")) {
    const int32_t tag = static_cast<CControl*>(control)->getTag();
    if (tag >= 0 && tag <= kLastLinkableParameter) p = tag;
  }
  CDialogOwnerScope owner(this);
  // The launcher gets the tag plus one: tag 25 passes 26. Without a suitable control p is still 0
  // and 1 is passed.
  Launchers().midiLinks(engine_, &linksParser_, p + 1);
}

void CQuillarventEffectEditor::ShowAboutDialog() {
  if (!open_) return;
  CDialogOwnerScope owner(this);
  Launchers().about();
}

void CQuillarventEffectEditor::OpenMakerWebPage() {
  if (open_) Launchers().browser(kMakerWebPage);
}

// ---- context menu ----

void CQuillarventEffectEditor::CreateContextMenus() { contextMenu_.Create(); }

void CQuillarventEffectEditor::DestroyContextMenus() { contextMenu_.Destroy(); }

// Answers the id of the chosen command, or 0 when the window is closed or the editor ended during
// the menu.
int32_t CQuillarventEffectEditor::OnContextMenu(const CPoint& where) {
  ++contextMenuRequests_;
  lastContextPoint_ = where;
  if (!open_) return 0;
  CView* v = GetEffectFrame() ? GetEffectFrame()->GetControlUnderMouse() : nullptr;
  // Remembered because the mouse has moved by the time a command runs; it also tells the menu's
  // state whether a control was hit.
  controlAtRightClick_ = v && v->isTypeOf("CControl") ? static_cast<CControl*>(v) : nullptr;
  const ContextMenuTarget target =
      FindContextMenuTarget(where.h, where.v, tabView_ ? tabView_->getCurrentSelectedTab() : 0);
  // The target is looked up in window coordinates, while the menu is placed in screen coordinates,
  // so only this copy is converted.
  POINT screen{where.h, where.v};
  ClientToScreenPoint(window_, &screen);
  // The menu, and the file dialogs, section picker, message boxes and links dialog a command may
  // open, belong to this editor. The host may close the window or delete the instance while the
  // menu is up: then nothing is carried out.
  CDialogOwnerScope owner(this);
  const int32_t id = TrackContextMenu(screen.x, screen.y, target.tab, target.section);
  // This test must stay ahead of the next call, which uses menuPath_, files_ and the editor
  // itself.
  if (owner.OwnerEnded()) return 0;
  CarryOutContextCommand(id, target, menuPath_, *this, files_);
  return id;
}

int32_t CQuillarventEffectEditor::TrackContextMenu(int32_t x, int32_t y, int32_t tab, int32_t section) {
  // Emptied first, so that a path chosen in an earlier menu cannot be taken for this one's.
  menuPath_[0] = 0;
  if (!contextMenu_.Exists()) return 0;
  ContextMenuTarget target;
  target.tab = tab;
  target.section = section;
  ContextMenuState state;
  MakeContextMenuState(*store_, target, controlAtRightClick_ != nullptr, state);
  return contextMenu_.Track(window_, x, y, state, PresetLibrary, menuPath_);
}

void CQuillarventEffectEditor::StageWholePreset(const uint8_t* chunk, int32_t size) {
  SetChunk(kChunkKindPreset, chunk, size);
}

void CQuillarventEffectEditor::ApplyFileValues(const SectionFileValues& values) {
  ApplySectionFileValues(*store_, values);
  // Words below 0 are not shown: their controls stay as they are. The others are read back from
  // the store, so the controls show what it really holds.
  for (int32_t p = 0; p < kSynthParamCount; ++p)
    if (values.words[p] >= 0) setParameter(p, store_->GetParameterNormalized(p));
}

void CQuillarventEffectEditor::LoadLibraryPreset(int32_t index, const char* path) {
  // The standalone's host answers nothing: the file itself is loaded, and the program's preset
  // tree and name stay as they are.
  if (HostKind == kHostStandalone) LoadPresetFile(path);
  else effect_->ChooseProgram(index);
}

void CQuillarventEffectEditor::LinkControlUnderMouse() {
  // Does nothing when the right click hit no control.
  if (controlAtRightClick_) ShowMidiLinksDialog(controlAtRightClick_);
}

// The buffers must hold the effect's longest texts with the terminator: 36 bytes for the name and
// 64 for the value.
void CQuillarventEffectEditor::GetParameterTexts(int32_t tag, char* name, char* value) {
  effect_->getParameterName(tag, name);
  effect_->getParameterDisplay(tag, value);
}

}  // namespace qv
