// Loaded into KWin by Quorvanel's enforcer over D-Bus: tells the enforcer
// which window is active (its pid and desktop file name) and which windows
// open, since Wayland keeps other clients' windows private. The enforcer
// writes its own bus name in place of @RECEIVER@ before loading the script.
var receiver = "@RECEIVER@";
var path = "/com/trevanholt/Quorvanel/FrontApp";
var iface = "com.trevanholt.Quorvanel.FrontApp";

function describe(window) {
    if (!window)
        return [0, ""];
    var id = window.desktopFileName || window.resourceClass || "";
    return [window.pid || 0, String(id)];
}

function tell(method, window) {
    var d = describe(window);
    callDBus(receiver, path, iface, method, d[0], d[1]);
}

// Plasma 6 speaks of windows, Plasma 5 of clients.
var activated = workspace.windowActivated || workspace.clientActivated;
var added = workspace.windowAdded || workspace.clientAdded;
activated.connect(function (window) { tell("Activated", window); });
added.connect(function (window) { tell("Opened", window); });
tell("Activated", workspace.activeWindow || workspace.activeClient);
