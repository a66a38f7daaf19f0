import QtQuick
import Quorvanel.Style

// The page's option picker: the kit's glass popover under whatever trigger
// the caller draws inside it. Choosing reports the id; locked rows show a
// lock and still report, so the rules can say why.
GlassPickerPopover {
    id: root
    default property alias triggerContent: holder.data
    signal chosen(int id)

    rowHeight: 35
    popoverWidth: 224
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    text: ""
    onSelected: (id) => root.chosen(id)
    function open() { isOpen = true }
    // The drawn trigger is a picture: the popover's own button under it takes
    // the pointer, the keyboard and assistive technology.
    Item {
        id: holder
        z: -1
        anchors.fill: parent
        enabled: false
    }
}
