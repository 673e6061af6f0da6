import QtQuick
import Quillmet.Views

// The journal tab's pop-up menus: the application's PopupMenu, of
// JournalMenuItems and JournalMenuSeparators.
PopupMenu {
    menuWidth: 220
}
