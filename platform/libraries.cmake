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
