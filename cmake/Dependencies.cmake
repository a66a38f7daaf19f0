# Every library and tool the build uses is found here, once; the folders only
# link the imported targets (found at the top, they are seen everywhere).

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# The filter daemon and its host-name readers (built with or without the
# application): libcrypto for the readers, libssl for the tests' and
# benchmarks' TLS clients, the netfilter queue, IDN and sd-bus.
find_package(OpenSSL REQUIRED COMPONENTS Crypto SSL)
pkg_check_modules(NFQ REQUIRED IMPORTED_TARGET libnetfilter_queue libmnl)
pkg_check_modules(IDN2 REQUIRED IMPORTED_TARGET libidn2)
pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)

if(QUORVANEL_BUILD_APP)
  set(qv_qt_components Core Gui Widgets Qml Quick Svg DBus Network NetworkAuth Sql Concurrent ShaderTools Test)
  if(QUORVANEL_BUILD_TESTS)
    list(APPEND qv_qt_components QuickTest)
  endif()
  find_package(Qt6 6.4 REQUIRED COMPONENTS ${qv_qt_components})
  find_package(QCoro6 REQUIRED COMPONENTS Core DBus Network)
  # The passcode's text rules.
  find_package(ICU REQUIRED COMPONENTS uc)
  pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
  pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
  # X11: the workspace's windows and the processes that own them (xcb-res).
  pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
  pkg_check_modules(XCB_RES REQUIRED IMPORTED_TARGET xcb-res)
  pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
  find_program(QV_WAYLAND_SCANNER wayland-scanner REQUIRED)
  find_program(QV_RSVG_CONVERT rsvg-convert REQUIRED)
endif()

if(QUORVANEL_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(QUORVANEL_BUILD_BENCH)
  find_package(benchmark REQUIRED)
  # Optional: only the host-name readers' comparison benchmark needs it.
  pkg_check_modules(NDPI IMPORTED_TARGET libndpi)
endif()
