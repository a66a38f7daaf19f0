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
target_link_libraries(qv_platform PRIVATE PkgConfig::XCB PkgConfig::XCB_RES)

# Wayland desktops: sway's IPC socket (Qt Network's local socket), and the
# KWin script and GNOME Shell extension that report the front app, compiled
# in and written out where the desktop wants them.
target_link_libraries(qv_platform PUBLIC Qt6::Network)
qt_add_resources(qv_platform qv_platform_front_app
    PREFIX /quorvanel/platform
    BASE ${CMAKE_SOURCE_DIR}/assets
    FILES ${CMAKE_SOURCE_DIR}/assets/kwin/quorvanel-front-app.js
          ${CMAKE_SOURCE_DIR}/assets/gnome-shell/front-app@quorvanel.trevanholt.com/metadata.json
          ${CMAKE_SOURCE_DIR}/assets/gnome-shell/front-app@quorvanel.trevanholt.com/extension.js)

# wlroots compositors tell which toplevel is active through the
# wlr-foreign-toplevel-management protocol; its client code is generated.
set(QV_FOREIGN_TOPLEVEL_XML ${CMAKE_CURRENT_SOURCE_DIR}/protocols/wlr-foreign-toplevel-management-unstable-v1.xml)
set(QV_FOREIGN_TOPLEVEL_OUT ${CMAKE_CURRENT_BINARY_DIR}/generated/wlr-foreign-toplevel-management-unstable-v1)
add_custom_command(OUTPUT ${QV_FOREIGN_TOPLEVEL_OUT}-client-protocol.h
    COMMAND ${QV_WAYLAND_SCANNER} client-header ${QV_FOREIGN_TOPLEVEL_XML} ${QV_FOREIGN_TOPLEVEL_OUT}-client-protocol.h
    DEPENDS ${QV_FOREIGN_TOPLEVEL_XML})
add_custom_command(OUTPUT ${QV_FOREIGN_TOPLEVEL_OUT}-protocol.c
    COMMAND ${QV_WAYLAND_SCANNER} private-code ${QV_FOREIGN_TOPLEVEL_XML} ${QV_FOREIGN_TOPLEVEL_OUT}-protocol.c
    DEPENDS ${QV_FOREIGN_TOPLEVEL_XML})
target_sources(qv_platform PRIVATE ${QV_FOREIGN_TOPLEVEL_OUT}-client-protocol.h ${QV_FOREIGN_TOPLEVEL_OUT}-protocol.c)
target_link_libraries(qv_platform PRIVATE PkgConfig::WAYLAND_CLIENT)
