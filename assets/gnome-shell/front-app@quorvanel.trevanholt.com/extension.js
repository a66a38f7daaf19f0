// Exports the focused window's application id and pid on the session bus
// for Quorvanel's enforcer: GNOME Shell on Wayland tells no other client.
/* exported init */
const { GLib, Gio, Shell } = imports.gi;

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
        // The shell's display, held for disable(): the signals are taken
        // off the object they were put on.
        this._display = global.display;
        this._dbus = Gio.DBusExportedObject.wrapJSObject(IFACE, this);
        this._dbus.export(Gio.DBus.session, PATH);
        this._focusId = this._display.connect('notify::focus-window', () => this._emit('FocusChanged', this._display.focus_window));
        this._createdId = this._display.connect('window-created', (_display, window) => this._emit('WindowOpened', window));
    }

    // Also after an enable() that stopped half-way: only what was set up is undone.
    disable() {
        if (this._display) {
            for (const id of [this._focusId, this._createdId]) {
                if (id)
                    this._display.disconnect(id);
            }
        }
        this._focusId = this._createdId = 0;
        this._display = null;
        if (this._dbus)
            this._dbus.unexport();
        this._dbus = null;
    }

    GetFocused() {
        return describe(this._display ? this._display.focus_window : null);
    }

    _emit(name, window) {
        if (!this._dbus)
            return;
        const [id, pid] = describe(window);
        this._dbus.emit_signal(name, new GLib.Variant('(su)', [id, pid]));
    }
}

function init() {
    return new FocusedApp();
}
