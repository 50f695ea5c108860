#include "params/MenuFaceTexts.h"

#include <cstring>
#include <vector>

#include "params/ParameterTable.h"
#include "platform/pixelfont/PixelGlyphs.h"

namespace qv {
namespace {

struct ShortForms {
  const char* name;
  const char* forms[4];  // longest first, ended by a null
};

// Our own short forms of the names that do not fit some face. Within each menu the forms a face
// ends up with must differ from each other and from the names shown whole (the menu test checks
// every item of both windows).
const ShortForms kShortForms[] = {
    // Waves of the oscillators, modulators and LFOs.
    {"Sine", {"Sin"}},
    {"Triangle", {"Tri"}},
    {"Square", {"Sqr"}},
    {"Sawtooth", {"Saw"}},
    {"Rev Sawtooth", {"Rev Saw", "RSaw"}},
    {"White Noise", {"Noise", "Nse"}},
    {"Triangle Sample&Hold", {"Tri S&H"}},
    {"Sawtooth Sample&Hold", {"Saw S&H"}},
    {"Rev Sawtooth Sample&Hold", {"RSaw S&H"}},
    {"Random Sample&Hold", {"Rnd S&H"}},
    {"Random Glide", {"Rnd Glide"}},
    {"Pattern 1 Sample&Hold", {"Pat1 S&H"}},
    {"Pattern 1 Glide", {"Pat1 Glide"}},
    {"Pattern 2 Sample&Hold", {"Pat2 S&H"}},
    {"Pattern 2 Glide", {"Pat2 Glide"}},
    // Modulation sources.
    {"Audio Input", {"Audio In", "Aud In"}},
    {"Audio Input Envelope", {"Audio Env", "Aud Env"}},
    {"Audio Input Env", {"Audio Env", "Aud Env"}},
    {"Modulator 1", {"Mod 1"}},
    {"Modulator 2", {"Mod 2"}},
    {"Modulator 3", {"Mod 3"}},
    {"Modulator 4", {"Mod 4"}},
    {"Modulator 1 + Modulator 2", {"Mod1+Mod2", "M1+M2"}},
    {"Modulator 1 * Modulator 2", {"Mod1*Mod2", "M1*M2"}},
    {"Modulator 3 + Modulator 4", {"Mod3+Mod4", "M3+M4"}},
    {"Modulator 3 * Modulator 4", {"Mod3*Mod4", "M3*M4"}},
    {"Mod1+Mod2", {"M1+M2"}},
    {"Mod1*Mod2", {"M1*M2"}},
    {"Wave * Envelope + Dc", {"W*Env+Dc"}},
    {"(Dc + Wave) * Envelope", {"(Dc+W)*Env"}},
    // Filter types: "A" for the Analog ones.
    {"Lowpass (6dB/Oct)", {"LP 6dB", "LP6"}},
    {"Highpass (6dB/Oct)", {"HP 6dB", "HP6"}},
    {"Allpass (6dB/Oct)", {"AP 6dB", "AP6"}},
    {"LowShelve (6dB/Oct)", {"LS 6dB", "LS6"}},
    {"HighShelve (6dB/Oct)", {"HS 6dB", "HS6"}},
    {"Lowpass (12dB/Oct)", {"LP 12dB", "LP12"}},
    {"Highpass (12dB/Oct)", {"HP 12dB", "HP12"}},
    {"Allpass (12dB/Oct)", {"AP 12dB", "AP12"}},
    {"LowShelve (12dB/Oct)", {"LS 12dB", "LS12"}},
    {"HighShelve (12dB/Oct)", {"HS 12dB", "HS12"}},
    {"Bandpass (6dB/Oct)", {"BP 6dB", "BP6"}},
    {"Bandstop (6dB/Oct)", {"BS 6dB", "BS6"}},
    {"Peaking (6dB/Oct)", {"Peak 6dB", "PK6"}},
    {"Lowpass (24dB/Oct)", {"LP 24dB", "LP24"}},
    {"Highpass (24dB/Oct)", {"HP 24dB", "HP24"}},
    {"Bandpass (12dB/Oct)", {"BP 12dB", "BP12"}},
    {"Bandstop (12dB/Oct)", {"BS 12dB", "BS12"}},
    {"Analog Lowpass (6dB/Oct)", {"ALP 6dB", "ALP6"}},
    {"Analog Highpass (6dB/Oct)", {"AHP 6dB", "AHP6"}},
    {"Analog Lowpass (12dB/Oct)", {"ALP 12dB", "ALP12"}},
    {"Analog Highpass (12dB/Oct)", {"AHP 12dB", "AHP12"}},
    {"Analog Lowpass (24dB/Oct)", {"ALP 24dB", "ALP24"}},
    {"Analog Highpass (24dB/Oct)", {"AHP 24dB", "AHP24"}},
    // Distortions: "+L" for "+ Limiter".
    {"No Distortion", {"None"}},
    {"Half Wave Rectifier", {"Half Rect", "HWR"}},
    {"Half Wave Rectifier + Limiter", {"Half Rect+L", "HWR+L"}},
    {"Full Wave Rectifier", {"Full Rect", "FWR"}},
    {"Full Wave Rectifier + Limiter", {"Full Rect+L", "FWR+L"}},
    {"x*x + Limiter", {"x*x+L"}},
    {"x*abs(x)", {"x*|x|"}},
    {"x*abs(x) + Limiter", {"x*|x|+L"}},
    {"x^0.5 + Limiter", {"x^0.5+L", "x^.5+L"}},
    {"4 Step Quantizer", {"Quant 4", "Q4"}},
    {"8 Step Quantizer", {"Quant 8", "Q8"}},
    {"16 Step Quantizer", {"Quant 16", "Q16"}},
    {"32 Step Quantizer", {"Quant 32", "Q32"}},
    {"Tanh Soft Clipper", {"Tanh Clip", "Tanh"}},
    {"ATan Soft Clipper", {"ATan Clip", "ATan"}},
    // Echo delays: D dotted, T triplet.
    {"1/1 dotted", {"1/1D"}},
    {"1/1 triplet", {"1/1T"}},
    {"1/2 dotted", {"1/2D"}},
    {"1/2 triplet", {"1/2T"}},
    {"1/4 dotted", {"1/4D"}},
    {"1/4 triplet", {"1/4T"}},
    {"1/8 dotted", {"1/8D"}},
    {"1/8 triplet", {"1/8T"}},
    {"1/16 dotted", {"1/16D"}},
    {"1/16 triplet", {"1/16T"}},
    {"1/32 dotted", {"1/32D"}},
    {"1/32 triplet", {"1/32T"}},
    // The arpeggiator and the patterns.
    {"First", {"1st"}},
    {"Second", {"2nd"}},
    {"Third", {"3rd"}},
    {"Random", {"Rnd"}},
    {"Arpeggiate", {"Arpeg"}},
    {"1 Octave", {"1 Oct"}},
    {"2 Octaves", {"2 Oct"}},
    {"3 Octaves", {"3 Oct"}},
    {"4 Octaves", {"4 Oct"}},
    {"Logarithmic", {"Log"}},
    // The EQ's structure.
    {"4 Par + 4 Ser", {"4Par+4Ser"}},
    {"4 Ser + 4 Par", {"4Ser+4Par"}},
    {"1 + 8 Series", {"1+8 Series"}},
};

}  // namespace

bool MenuFaceHasArrow(int32_t faceWidth) { return faceWidth >= kMenuArrowFaceWidth; }

// The arrow takes the face's columns width - 9 .. width - 5; the text keeps two columns from it,
// or from the frame's inner column where there is no arrow.
int32_t MenuTextRoom(int32_t faceWidth) {
  const int32_t end = MenuFaceHasArrow(faceWidth) ? faceWidth - 11 : faceWidth - 3;
  return end > kMenuTextLeft ? end - kMenuTextLeft : 0;
}

int32_t MenuBoxCells(int32_t faceWidth) {
  const int32_t inner = faceWidth - 2 * kMenuBoxBevel;
  return inner > 0 ? inner / kMenuBoxCell : 0;
}

bool MenuTextFits(const std::string& text, int32_t faceWidth, bool stepped) {
  if (qvfont::TextWidth(text.c_str()) > MenuTextRoom(faceWidth)) return false;
  return !stepped || int32_t(text.size()) <= MenuBoxCells(faceWidth);
}

std::string MenuItemName(int32_t index, int32_t item) {
  const ValueNameList names = GetParameterValueNames(index);
  if (!names || item < 0 || item >= GetParameterItemCount(index)) return std::string();
  const char* name = names[item];
  const char* end = std::strchr(name, '\n');
  return end ? std::string(name, size_t(end - name)) : std::string(name);
}

const char* const* MenuShortForms(const std::string& name) {
  for (const ShortForms& s : kShortForms)
    if (name == s.name) return s.forms;
  return nullptr;
}

namespace {

// An item's text at a level of shortening: its name at level 0, its level-th short form after,
// its shortest when it has fewer.
std::string AtLevel(const std::string& name, int32_t level) {
  const char* const* forms = MenuShortForms(name);
  if (!forms || level == 0) return name;
  int32_t n = 0;
  while (forms[n]) ++n;
  return n == 0 ? name : forms[level <= n ? level - 1 : n - 1];
}

void TrimBack(std::string& s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
}

// As much of the text's start as fits with the mark and `tail` after it; empty when nothing does.
std::string CutText(const std::string& text, const std::string& tail, int32_t faceWidth, bool stepped) {
  std::string head = text;
  for (;;) {
    TrimBack(head);
    const std::string cut = head + qvfont::kCutMark + tail;
    if (MenuTextFits(cut, faceWidth, stepped)) return cut;
    if (head.empty()) return std::string();
    head.pop_back();
  }
}

}  // namespace

// One level for the whole menu, the least at which every item fits, so that the items of a menu
// read alike in style ("LP6" beside "LP12", not "LP 6dB"). What still does not fit is cut with the
// mark; cuts that would read like another item keep the end of their text too (two cuts "Ab" and
// the mark become "A", the mark and "1", and "A", the mark and "2").
std::string MenuFaceText(const std::vector<std::string>& names, int32_t item, int32_t faceWidth, bool stepped) {
  if (item < 0 || item >= int32_t(names.size())) return std::string();
  int32_t levels = 1;
  for (const std::string& name : names)
    if (const char* const* forms = MenuShortForms(name))
      for (int32_t n = 1; forms[n - 1]; ++n) levels = n + 1 > levels ? n + 1 : levels;
  int32_t level = 0;
  for (; level < levels - 1; ++level) {
    bool all = true;
    for (size_t k = 0; k < names.size() && all; ++k) all = MenuTextFits(AtLevel(names[k], level), faceWidth, stepped);
    if (all) break;
  }
  std::vector<std::string> texts, shown;
  std::vector<bool> cut;
  for (const std::string& name : names) {
    texts.push_back(AtLevel(name, level));
    cut.push_back(!MenuTextFits(texts.back(), faceWidth, stepped));
    shown.push_back(cut.back() ? CutText(texts.back(), std::string(), faceWidth, stepped) : texts.back());
  }
  if (!cut[size_t(item)]) return shown[size_t(item)];
  // The cuts that read like another item, this one among them, each keep as short an end as
  // makes them differ from the others.
  std::vector<bool> alike(names.size(), false);
  for (size_t k = 0; k < names.size(); ++k)
    for (size_t j = 0; j < names.size() && cut[k] && !alike[k]; ++j) alike[k] = j != k && shown[j] == shown[k];
  if (!alike[size_t(item)]) return shown[size_t(item)];
  std::vector<std::string> taken;
  for (size_t k = 0; k < names.size(); ++k)
    if (!alike[k]) taken.push_back(shown[k]);
  std::string result = shown[size_t(item)];
  for (size_t k = 0; k <= size_t(item); ++k) {
    if (!alike[k]) continue;
    std::string chosen = shown[k];
    for (size_t tail = 1; tail < texts[k].size(); ++tail) {
      std::string end = texts[k].substr(texts[k].size() - tail);
      while (!end.empty() && end.front() == ' ') end.erase(0, 1);
      const std::string t = CutText(texts[k], end, faceWidth, stepped);
      if (t.empty()) break;
      bool free = true;
      for (const std::string& o : taken) free = free && o != t;
      if (free) {
        chosen = t;
        break;
      }
    }
    taken.push_back(chosen);
    if (k == size_t(item)) result = chosen;
  }
  return result;
}

std::string MenuFaceText(int32_t index, int32_t item, int32_t faceWidth, bool stepped) {
  std::vector<std::string> names;
  for (int32_t k = 0; k < GetParameterItemCount(index); ++k) names.push_back(MenuItemName(index, k));
  return MenuFaceText(names, item, faceWidth, stepped);
}

}  // namespace qv
