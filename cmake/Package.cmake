# The Debian package `cpack -G DEB` makes from the install rules: the
# program, the filter daemon, the system and user units, the polkit action,
# the desktop entries and icons. apt-get installs it with its dependencies
# and takes it all away again on `apt-get remove quorvanel`.
include(GNUInstallDirs)

# The enforcer agent's user unit and its autostart entry, for the installed
# program. Neither starts anything by itself: the user unit is enabled by
# nobody, the autostart entry is switched off. Registering the agent writes
# the user's own entry of the same name, which takes their place.
file(READ ${PROJECT_SOURCE_DIR}/assets/com.trevanholt.Quorvanel.Enforcer.service qv_agent_unit)
string(REPLACE "{{EXEC_START}}" "${CMAKE_INSTALL_FULL_BINDIR}/quorvanel --quorvanel-enforcer" qv_agent_unit
    "${qv_agent_unit}")
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/package/com.trevanholt.Quorvanel.Enforcer.service CONTENT "${qv_agent_unit}")
install(FILES ${PROJECT_BINARY_DIR}/package/com.trevanholt.Quorvanel.Enforcer.service
    DESTINATION lib/systemd/user)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/package/com.trevanholt.Quorvanel.Enforcer.desktop CONTENT
"[Desktop Entry]
Type=Application
Name=Quorvanel background blocker
Comment=Keeps app blocks running while the Quorvanel window is closed
Exec=${CMAKE_INSTALL_FULL_BINDIR}/quorvanel --quorvanel-enforcer
NoDisplay=true
X-GNOME-Autostart-enabled=false
")
install(FILES ${PROJECT_BINARY_DIR}/package/com.trevanholt.Quorvanel.Enforcer.desktop
    DESTINATION /etc/xdg/autostart)

# The hosts helper's system unit, naming the installed program.
file(READ ${PROJECT_SOURCE_DIR}/assets/com.trevanholt.Quorvanel.HostsHelper.service qv_hosts_unit)
string(REPLACE "/usr/bin/quorvanel" "${CMAKE_INSTALL_FULL_BINDIR}/quorvanel" qv_hosts_unit "${qv_hosts_unit}")
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/package/com.trevanholt.Quorvanel.HostsHelper.service
    CONTENT "${qv_hosts_unit}")
install(FILES ${PROJECT_BINARY_DIR}/package/com.trevanholt.Quorvanel.HostsHelper.service
    DESTINATION lib/systemd/system)

# The polkit action the password prompt names when the filter is turned on.
configure_file(${PROJECT_SOURCE_DIR}/assets/com.trevanholt.Quorvanel.policy.in
    ${PROJECT_BINARY_DIR}/package/com.trevanholt.Quorvanel.policy @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/com.trevanholt.Quorvanel.policy DESTINATION share/polkit-1/actions)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/assets/quorvanel-enable-filter
    DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/quorvanel)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvanel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quorvanel <support@trevanholt.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Stay away from chosen apps and websites")
set(CPACK_PACKAGE_DESCRIPTION "Blocklist, quick blocks, schedules, daily time limits and strict mode for apps and websites. Blocked apps are ended and shielded; blocked websites are dropped by a root network filter.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# What a user installs carries no debug information.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# QML modules and plugins are loaded at run time, so the libraries' own
# dependencies do not name them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-layouts, qml6-module-qtquick-window, qml6-module-qtquick-templates, qml6-module-qtquick-shapes, qml6-module-qtqml-workerscript, libqt6svg6, libqt6sql6-sqlite, qt6-wayland, iptables, dbus")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "policykit-1")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/assets/debian/prerm ${PROJECT_SOURCE_DIR}/assets/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
