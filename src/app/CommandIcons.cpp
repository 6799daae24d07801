/*
 * Maps each command's icon index to a desktop theme icon name and a bundled resource name, and
 * builds the icon from that pair through ui::themedIcon.
 */
#include "app/CommandIcons.h"

#include "ui/Icons.h"

namespace app {
namespace {

struct Entry {
    IconIndex index;
    const char* theme;    // the desktop theme's name
    const char* resource; // ours, in src/ui/icons
};

// The two names differ only where the bundled file has its own name, e.g. IconReadDevice asks the
// theme for "computer".
const Entry kEntries[] = {
    {IconNew, "document-new", "document-new"},
    {IconOpen, "document-open", "document-open"},
    {IconSave, "document-save", "document-save"},
    {IconClose, "document-close", "document-close"},
    {IconExit, "application-exit", "application-exit"},
    {IconReport, "document-print", "document-print"},
    {IconReadDevice, "computer", "read-device"},
    {IconDeleteAll, "edit-delete", "edit-delete"},
    {IconCancelChanges, "edit-undo", "edit-undo"},
    {IconScreenShot, "image-x-generic", "screenshot"},
    {IconAbout, "help-about", "help-about"},
    {IconExport, "x-office-spreadsheet", "export-csv"},
};

} // namespace

QIcon commandIcon(IconIndex index) {
    // A linear search over the entries; an index with no entry gives a null QIcon.
    for (const auto& e : kEntries)
        if (e.index == index)
            return ui::themedIcon(QString::fromLatin1(e.theme), QString::fromLatin1(e.resource));
    return {};
}

} // namespace app
