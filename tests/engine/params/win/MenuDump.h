// A pop-up menu as text for the menu tests: one item a line, indented two spaces a level, the
// text, then " =id" for a command or " >" for a sub-menu, and " grayed" and " checked" as they are.
#pragma once
#include <windows.h>

#include <string>

namespace qvtest {

inline std::string DumpMenu(HMENU menu, int depth = 0) {
  std::string out;
  const int count = GetMenuItemCount(menu);
  for (int pos = 0; pos < count; ++pos) {
    char text[128] = "";
    MENUITEMINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
    info.dwTypeData = text;
    info.cch = sizeof text;
    GetMenuItemInfoA(menu, UINT(pos), TRUE, &info);
    out += std::string(size_t(depth) * 2, ' ');
    if (info.fType & MFT_SEPARATOR) {
      out += "-\n";
      continue;
    }
    out += text;
    if (info.hSubMenu) out += " >";
    else out += " =" + std::to_string(info.wID);
    if (info.fState & MFS_GRAYED) out += " grayed";
    if (info.fState & MFS_CHECKED) out += " checked";
    out += "\n";
    if (info.hSubMenu) out += DumpMenu(info.hSubMenu, depth + 1);
  }
  return out;
}

// The block of one sub-menu of the root in a dump: its items, without the root's own line.
inline std::string MenuPart(const std::string& menu, const std::string& title) {
  const std::string head = title + " >\n";
  size_t at = menu.find(head);
  if (at == std::string::npos) return "(no " + title + ")";
  at += head.size();
  size_t end = at;
  while (end < menu.size() && menu[end] == ' ') end = menu.find('\n', end) + 1;
  return menu.substr(at, end - at);
}

}  // namespace qvtest
