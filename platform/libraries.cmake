# The enforcer agent's systemd unit is kept as a readable file in assets/ and
# compiled into the program, which fills in its own path when it registers.
set(QV_AGENT_UNIT_ASSET ${CMAKE_SOURCE_DIR}/assets/com.trevanholt.Quorvanel.Enforcer.service)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QV_AGENT_UNIT_ASSET})
file(READ ${QV_AGENT_UNIT_ASSET} QV_AGENT_UNIT_TEXT)
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/generated/EnforcerUnitTemplate.h
    CONTENT "#pragma once\nnamespace platform {\ninline constexpr const char* kEnforcerUnitTemplate = R\"unit(@QV_AGENT_UNIT_TEXT@)unit\";\n}\n"
    @ONLY)
target_include_directories(qv_platform PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)

# X11 window tracking of the workspace (active window, client list, pids).
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb xcb-res)
target_link_libraries(qv_platform PRIVATE PkgConfig::XCB)

# Wayland desktops: sway's IPC socket (Qt Network's local socket), and the
# KWin script and GNOME Shell extension that report the front app, compiled
# in and written out where the desktop wants them.
find_package(Qt6 REQUIRED COMPONENTS Network)
target_link_libraries(qv_platform PUBLIC Qt6::Network)
qt_add_resources(qv_platform qv_platform_front_app
    PREFIX /quorvanel/platform
    BASE ${CMAKE_SOURCE_DIR}/assets
    FILES ${CMAKE_SOURCE_DIR}/assets/kwin/quorvanel-front-app.js
          ${CMAKE_SOURCE_DIR}/assets/gnome-shell/front-app@quorvanel.trevanholt.com/metadata.json
          ${CMAKE_SOURCE_DIR}/assets/gnome-shell/front-app@quorvanel.trevanholt.com/extension.js)
