// Exports the focused window's application id and pid on the session bus
// for Quorvanel's enforcer: GNOME Shell on Wayland tells no other client.
/* exported init */
const { Gio, Shell } = imports.gi;

const PATH = '/com/trevanholt/Quorvanel/FocusedApp';
const IFACE = `
<node>
  <interface name="com.trevanholt.Quorvanel.FocusedApp">
    <method name="GetFocused">
      <arg type="s" direction="out" name="appId"/>
      <arg type="u" direction="out" name="pid"/>
    </method>
    <signal name="FocusChanged">
      <arg type="s" name="appId"/>
      <arg type="u" name="pid"/>
    </signal>
    <signal name="WindowOpened">
      <arg type="s" name="appId"/>
      <arg type="u" name="pid"/>
    </signal>
  </interface>
</node>`;

function describe(window) {
    if (!window)
        return ['', 0];
    const app = Shell.WindowTracker.get_default().get_window_app(window);
    const id = app ? (app.get_id() || '') : '';
    const pid = window.get_pid();
    return [id, pid > 0 ? pid : 0];
}

class FocusedApp {
    enable() {
        this._dbus = Gio.DBusExportedObject.wrapJSObject(IFACE, this);
        this._dbus.export(Gio.DBus.session, PATH);
        this._focusId = global.display.connect('notify::focus-window', () => this._emit('FocusChanged', global.display.focus_window));
        this._createdId = global.display.connect('window-created', (_display, window) => this._emit('WindowOpened', window));
    }

    disable() {
        global.display.disconnect(this._focusId);
        global.display.disconnect(this._createdId);
        this._dbus.unexport();
        this._dbus = null;
    }

    GetFocused() {
        return describe(global.display.focus_window);
    }

    _emit(name, window) {
        const [id, pid] = describe(window);
        this._dbus.emit_signal(name, new imports.gi.GLib.Variant('(su)', [id, pid]));
    }
}

function init() {
    return new FocusedApp();
}
