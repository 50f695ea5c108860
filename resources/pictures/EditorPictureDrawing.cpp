// The editor's pictures: window and page backgrounds drawn from the control table and the
// context menu's hit areas (sections, slider tracks, captions), the knob strips, handles, button
// faces, tabs and lamps. Sizes come from the picture catalogue (vst/EditorPictures.h).
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Canvas.h"
#include "params/MenuFaceTexts.h"
#include "params/ParameterClipboard.h"
#include "vst/ControlTable.h"
#include "vst/EditorPictures.h"

namespace qvpic {
namespace {

using qv::PictureKind;
using qv::PictureRecipe;

const Rgb kWindowBack{16, 38, 45};
const Rgb kPanel{24, 56, 66};
const Rgb kStrip{20, 46, 54};
const Rgb kSection{32, 76, 89};
const Rgb kEdge{86, 140, 153};
const Rgb kTitle{238, 196, 110};
const Rgb kText{205, 226, 230};
const Rgb kDim{120, 150, 158};
const Rgb kGroove{10, 26, 31};
const Rgb kGrooveLine{70, 110, 120};
const Rgb kLit{236, 168, 58};
const Rgb kLitEdge{255, 214, 130};
const Rgb kLitText{40, 28, 8};
const Rgb kFace{20, 44, 51};
const Rgb kFaceEdge{60, 100, 110};
const Rgb kRaised{50, 96, 110};
const Rgb kSunk{36, 72, 84};
const Rgb kLight{120, 176, 190};
const Rgb kShadow{12, 28, 33};
const Rgb kKnobBody{18, 38, 44};
const Rgb kKnobRing{110, 160, 170};
const Rgb kKnobTrack{56, 88, 96};
const Rgb kPointer{250, 250, 250};
const Rgb kHandleFace{200, 210, 214};
const Rgb kHandleEdge{40, 60, 66};
const Rgb kHandleLine{70, 90, 98};
const Rgb kLampOff{70, 34, 22};
const Rgb kLampOffEdge{110, 64, 44};
const Rgb kLampOn{250, 146, 40};
const Rgb kLampOnEdge{255, 210, 130};
const Rgb kLampLit{176, 84, 16};
const Rgb kLampDark{40, 48, 52};
const Rgb kLampDarkEdge{70, 84, 90};
const Rgb kMenuBack{14, 32, 38};

constexpr double kPi = 3.14159265358979323846;

// Where a text's glyphs start down a box (edges included) to be centred in it: its descenders
// count, so they stay inside the button faces' 11 rows.
int CentredTextTop(int top, int bottom, const char* text) { return top + (bottom - top + 1 - TextHeight(text)) / 2; }

// Text centred in a box (edges included).
void CentredText(Canvas& c, int left, int top, int right, int bottom, const char* text, Rgb colour) {
  const int w = TextWidth(text);
  DrawText(c, left + (right - left + 1 - w) / 2, CentredTextTop(top, bottom, text), text, colour);
}

void Panel(Canvas& c, int left, int top, int right, int bottom) {
  c.FillRect(left, top, right, bottom, kSection);
  c.FrameRect(left, top, right, bottom, kEdge);
}

// ---- backgrounds ----

// Sections, panels, slider tracks and captions of one parent view, moved by (dx, dy).
void DrawParentContents(Canvas& c, int32_t parent, int dx, int dy) {
  for (const qv::EditorBox* b = qv::GetEditorBoxes(); b->parent != qv::kNoBox; ++b)
    if (b->parent == parent) Panel(c, b->left + dx, b->top + dy, b->right + dx, b->bottom + dy);
  const qv::ControlTableRow* rows = qv::GetControlTable();
  int32_t originX = 0, originY = 0;
  if (parent == qv::kParentTabView) originX = qv::kTabViewLeft, originY = qv::kTabViewTop;
  else if (parent >= 0) originX = qv::kPageOriginX, originY = qv::kPageOriginY;
  for (int32_t i = 0; i < qv::kControlTableRowCount; ++i) {
    const qv::ControlTableRow& r = rows[i];
    if (r.parent != parent || r.kind != qv::kControlSlider) continue;
    const int l = r.left - originX + dx, t = r.top - originY + dy;
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (r.picture == qv::kPictureHandleFlat) {
      const int y = t + h / 2;
      c.FillRect(l, y - 2, l + w - 1, y + 1, kGroove);
      c.FillRect(l + 1, y - 1, l + w - 2, y, kGrooveLine);
    } else {
      const int x = l + w / 2;
      c.FillRect(x - 2, t, x + 1, t + h - 1, kGroove);
      c.FillRect(x - 1, t + 1, x, t + h - 2, kGrooveLine);
    }
  }
  for (const qv::EditorCaption* e = qv::GetEditorCaptions(); e->text; ++e) {
    if (e->parent != parent) continue;
    const int x = e->style == 0 ? e->x + dx - TextWidth(e->text) / 2 : e->x + dx;
    DrawText(c, x, e->y + dy, e->text, e->style == 2 ? kTitle : kText);
  }
}

// The hit areas of one page of the context menu: whole-tab areas first, sections inside them.
void DrawHitAreas(Canvas& c, int32_t page, int dx, int dy, bool (*take)(const qv::SectionHitArea&)) {
  for (int pass = 0; pass < 2; ++pass)
    for (int32_t i = 0; i < qv::kSectionHitAreaCount; ++i) {
      const qv::SectionHitArea* a = qv::GetSectionHitArea(i);
      if (a->page != page || (a->section >= 0) != (pass == 1) || !take(*a)) continue;
      Panel(c, a->left + dx, a->top + dy, a->right + dx, a->bottom + dy);
    }
}

bool AnyArea(const qv::SectionHitArea&) { return true; }
// The frame's areas above the tab view, and the one beside the tabs.
bool AboveTabView(const qv::SectionHitArea& a) { return a.bottom < qv::kTabViewTop; }
bool BesideTabs(const qv::SectionHitArea& a) { return a.top >= qv::kTabViewTop; }

Canvas DrawWindow(const PictureRecipe& s) {
  Canvas c(s.width, s.height, kWindowBack);
  DrawHitAreas(c, 0, 0, 0, AboveTabView);
  DrawText(c, 36, 17, "QUILLARVENT", kTitle, 2);
  DrawText(c, 684, 18, "QORDA", kText, 2);
  DrawText(c, 690, 36, "AUDIO", kDim);
  DrawParentContents(c, qv::kParentFrame, 0, 0);
  return c;
}

Canvas DrawTabViewBack(const PictureRecipe& s) {
  Canvas c(s.width, s.height, kPanel);
  c.FillRect(0, 0, qv::kPageLeft - 1, s.height - 1, kStrip);
  c.Line(qv::kPageLeft - 1, 0, qv::kPageLeft - 1, s.height - 1, kEdge);
  DrawText(c, 10, 12, "Pages", kTitle);
  DrawHitAreas(c, 0, -qv::kTabViewLeft, -qv::kTabViewTop, BesideTabs);
  DrawText(c, 33, 240, "Master", kTitle);
  DrawParentContents(c, qv::kParentTabView, 0, 0);
  return c;
}

Canvas DrawPage(const PictureRecipe& s) {
  Canvas c(s.width, s.height, kPanel);
  const int32_t page = s.variant;
  DrawHitAreas(c, page + 1, 0, 0, AnyArea);
  DrawParentContents(c, page, 0, 0);
  return c;
}

// ---- controls ----

// Frame i of n: the value i / (n - 1) on a dial that turns from 225 degrees clockwise to -45.
Canvas DrawKnobStrip(const PictureRecipe& s) {
  Canvas strip(s.width, s.height, kSection);
  const int size = qv::kKnobSize;
  const int frames = s.height / size;
  const double cx = size / 2.0, cy = size / 2.0;
  auto at = [&](double degrees, double radius, int frame, double& x, double& y) {
    const double a = degrees * kPi / 180.0;
    x = cx + radius * std::cos(a);
    y = frame * size + cy - radius * std::sin(a);
  };
  for (int f = 0; f < frames; ++f) {
    const double v = frames > 1 ? double(f) / double(frames - 1) : 0.0;
    const double angle = 225.0 - 270.0 * v;
    const double from = s.variant == 1 ? 90.0 : 225.0;
    double x, y;
    for (int d = -45; d <= 225; d += 3) {
      at(d, 16.5, f, x, y);
      strip.Disc(x, y, 1.1, kKnobTrack);
    }
    const double lo = angle < from ? angle : from, hi = angle < from ? from : angle;
    for (double d = lo; d <= hi + 0.01; d += 2.0) {
      at(d, 16.5, f, x, y);
      strip.Disc(x, y, 1.3, kLit);
    }
    strip.Disc(cx, f * size + cy, 14.0, kKnobRing);
    strip.Disc(cx, f * size + cy, 12.5, kKnobBody);
    double px, py;
    at(angle, 11.0, f, px, py);
    strip.Line(int(cx), f * size + int(cy), int(std::floor(px)), int(std::floor(py)), kPointer);
  }
  return strip;
}

struct HandleColours {
  Rgb face, edge, line;
};
const HandleColours kHandleStates[3] = {
    {kHandleFace, kHandleEdge, kHandleLine},  // normal
    {kLit, kLitEdge, kLitText},               // highlighted
    {kGroove, kDim, kGrooveLine},             // disabled: a dark, hollow handle
};

Canvas DrawHandle(const PictureRecipe& s, const HandleColours& colours = kHandleStates[0]) {
  Canvas c(s.width, s.height, colours.face);
  c.FrameRect(0, 0, s.width - 1, s.height - 1, colours.edge);
  if (s.variant == 1) c.FillRect(s.width / 2 - 1, 2, s.width / 2, s.height - 3, colours.line);  // horizontal slider
  else c.FillRect(2, s.height / 2 - 1, s.width - 3, s.height / 2, colours.line);
  return c;
}

void SwitchState(Canvas& c, int top, int w, int h, bool lit, const char* text) {
  c.FillRect(0, top, w - 1, top + h - 1, lit ? kLit : kFace);
  c.FrameRect(0, top, w - 1, top + h - 1, lit ? kLitEdge : kFaceEdge);
  CentredText(c, 0, top, w - 1, top + h - 1, text, lit ? kLitText : kDim);
}

// Two states stacked: the upper for the value at its minimum (not selected), the lower for on.
// The bypass face is lit while the unit plays (its first item) and dark once bypassed.
Canvas DrawSwitch(const PictureRecipe& s) {
  Canvas c(s.width, s.height, kFace);
  const int h = s.height / 2;
  if (s.variant == 1) {
    SwitchState(c, 0, s.width, h, true, "On");
    SwitchState(c, h, s.width, h, false, "Off");
  } else {
    SwitchState(c, 0, s.width, h, false, s.text);
    SwitchState(c, h, s.width, h, true, s.text);
  }
  return c;
}

// Released above, pressed below. The "Easy Parameters" face shows only its left 288 pixels.
Canvas DrawCommand(const PictureRecipe& s) {
  Canvas c(s.width, s.height, kRaised);
  const int h = s.height / 2;
  const int textRight = s.variant == 1 ? 287 : s.width - 1;
  for (int state = 0; state < 2; ++state) {
    const int top = state * h, bottom = top + h - 1;
    const bool pressed = state == 1;
    c.FillRect(0, top, s.width - 1, bottom, pressed ? kSunk : kRaised);
    const Rgb topLeft = pressed ? kShadow : kLight, bottomRight = pressed ? kLight : kShadow;
    c.Line(0, top, s.width - 1, top, topLeft);
    c.Line(0, top, 0, bottom, topLeft);
    c.Line(0, bottom, s.width - 1, bottom, bottomRight);
    c.Line(s.width - 1, top, s.width - 1, bottom, bottomRight);
    if (s.variant == 1) c.Line(textRight, top, textRight, bottom, bottomRight);
    // Pressed, the text moves a pixel right, and down where the rows inside the edges leave room.
    const int shift = pressed ? 1 : 0;
    const int y = CentredTextTop(top, bottom, s.text);
    const int down = pressed && y + TextHeight(s.text) < bottom ? 1 : 0;
    DrawText(c, (textRight + 1 - TextWidth(s.text)) / 2 + shift, y + down, s.text, kText);
  }
  return c;
}

// The narrow faces leave their whole width to the text; the others end in a small arrow
// pointing down, in the frame's colour, so that only the text has the text's colour.
Canvas DrawMenuFace(const PictureRecipe& s) {
  Canvas c(s.width, s.height, kMenuBack);
  c.FrameRect(0, 0, s.width - 1, s.height - 1, kEdge);
  if (qv::MenuFaceHasArrow(s.width)) {
    const int x = s.width - 9, y = s.height / 2 - 1;
    for (int i = 0; i < 3; ++i) c.Line(x + i, y + i, x + 4 - i, y + i, kEdge);
  }
  return c;
}

Canvas DrawStepper(const PictureRecipe& s) {
  Canvas c(s.width, s.height, kFace);
  const int h = s.height / 2;
  for (int state = 0; state < 2; ++state) {
    const int top = state * h;
    const bool pressed = state == 1;
    c.FillRect(0, top, s.width - 1, top + h - 1, pressed ? kLit : kFace);
    c.FrameRect(0, top, s.width - 1, top + h - 1, pressed ? kLitEdge : kFaceEdge);
    const Rgb arrow = pressed ? kLitText : kText;
    const int cx = s.width / 2 - 1;
    for (int i = 0; i < 3; ++i) {
      const int y = s.variant > 0 ? top + 2 + i : top + h - 3 - i;  // +1 points up, -1 down
      c.Line(cx - i, y, cx + i, y, arrow);
    }
  }
  return c;
}

Canvas DrawLamp(const PictureRecipe& s) {
  Canvas c(s.width, s.height, kSection);
  const int h = s.height / 2;
  c.FillRect(2, 2, s.width - 3, h - 3, kLampOff);
  c.FrameRect(2, 2, s.width - 3, h - 3, kLampOffEdge);
  c.FillRect(2, h + 2, s.width - 3, s.height - 3, kLampOn);
  c.FrameRect(2, h + 2, s.width - 3, s.height - 3, kLampOnEdge);
  return c;
}

// Not selected above, selected below.
Canvas DrawTab(const PictureRecipe& s) {
  Canvas c(s.width, s.height, kStrip);
  const int h = s.height / 2;
  c.FillRect(0, 0, s.width - 1, h - 1, kStrip);
  c.Line(4, h - 1, s.width - 5, h - 1, kFaceEdge);
  DrawText(c, 14, (h - kGlyphHeight) / 2, s.text, kDim);
  c.FillRect(0, h, s.width - 1, s.height - 1, kSection);
  c.FillRect(0, h, 3, s.height - 1, kLit);
  c.Line(0, h, s.width - 1, h, kEdge);
  c.Line(0, s.height - 1, s.width - 1, s.height - 1, kEdge);
  DrawText(c, 14, h + (h - kGlyphHeight) / 2, s.text, kTitle);
  return c;
}

// Halfway between a colour and another, rounded down.
Rgb Between(Rgb a, Rgb b) { return Rgb{uint8_t((a.r + b.r) / 2), uint8_t((a.g + b.g) / 2), uint8_t((a.b + b.b) / 2)}; }

}  // namespace

bool DrawEditorPicture(int id, Canvas& out) {
  const PictureRecipe* s = qv::FindPictureRecipe(id);
  if (!s) return false;
  switch (s->kind) {
    case PictureKind::kWindow: out = DrawWindow(*s); break;
    case PictureKind::kTabView: out = DrawTabViewBack(*s); break;
    case PictureKind::kPage: out = DrawPage(*s); break;
    case PictureKind::kTab: out = DrawTab(*s); break;
    case PictureKind::kKnob: out = DrawKnobStrip(*s); break;
    case PictureKind::kHandle: out = DrawHandle(*s); break;
    case PictureKind::kSwitch: out = DrawSwitch(*s); break;
    case PictureKind::kCommand: out = DrawCommand(*s); break;
    case PictureKind::kStepper: out = DrawStepper(*s); break;
    case PictureKind::kMenuFace: out = DrawMenuFace(*s); break;
    case PictureKind::kLamp: out = DrawLamp(*s); break;
  }
  return true;
}

// ---- the RTAS window's pictures ----

Canvas DrawHandleInState(int id, int state) {
  const PictureRecipe* s = qv::FindPictureRecipe(id);
  if (!s || s->kind != PictureKind::kHandle || state < 0 || state > 2) return Canvas(1, 1, kSection);
  return DrawHandle(*s, kHandleStates[state]);
}

Canvas DrawButtonInState(int id, int state) {
  Canvas whole(1, 1, kSection);
  if (!DrawEditorPicture(id, whole) || state < 0 || state > 2) return Canvas(1, 1, kSection);
  const int h = whole.Height() / 2;
  Canvas c = whole.Crop(0, state == 1 ? h : 0, whole.Width(), h);
  if (state == 2)
    for (int y = 0; y < c.Height(); ++y)
      for (int x = 0; x < c.Width(); ++x) c.Set(x, y, Between(c.Get(x, y), kSection));
  return c;
}

Canvas DrawMenuItem(int faceId, int32_t param, int32_t item, bool stepped) {
  Canvas c(1, 1, kMenuBack);
  if (!DrawEditorPicture(faceId, c)) return c;
  const std::string text = qv::MenuFaceText(param, item, c.Width(), stepped);
  DrawText(c, qv::kMenuTextLeft, qv::kMenuTextTop, text.c_str(), Rgb{qv::kMenuTextColour.r, qv::kMenuTextColour.g, qv::kMenuTextColour.b});
  return c;
}

Canvas DrawTextLamp(int width, int height, int state) {
  static const struct {
    Rgb face, edge;
  } kStates[3] = {{kLampOff, kLampOffEdge}, {kLampLit, kLampOnEdge}, {kLampDark, kLampDarkEdge}};
  Canvas c(width, height, kSection);
  if (state < 0 || state > 2) return c;
  c.FillRect(1, 2, width - 2, height - 2, kStates[state].face);
  c.FrameRect(1, 2, width - 2, height - 2, kStates[state].edge);
  return c;
}

}  // namespace qvpic
