#pragma once
#include <QString>
#include <functional>

class QMenu;

// The file list's choice of the code page for files without a mark: a
// submenu "Read Files Without a Mark As" with "Automatic (<the system's
// page>)", "Automatic (per file)" and every known page, checkable, the
// current choice checked.
namespace tessaly {

// The settings key of the choice, and the stored text of "Automatic" (a
// page is stored by its name, "Automatic (per file)" as kPerFileName; a
// name that is not known reads as automatic).
inline constexpr const char* kCodePageSetting = "CodePage";
inline constexpr const char* kAutomaticName = "Automatic";

// The text of a page's entry: "Windows-1251 (Cyrillic)"; kAutomaticCodePage
// gives "Automatic (Windows-1252)" with the system's page, kPerFileCodePage
// "Automatic (per file)".
QString CodePageMenuText(int codePage);

// Adds the submenu to menu and returns it. chosen: the current choice
// (kAutomaticCodePage, kPerFileCodePage or a known page); choose runs with
// the page picked.
QMenu* AddCodePageMenu(QMenu* menu, int chosen, const std::function<void(int codePage)>& choose);

}  // namespace tessaly
