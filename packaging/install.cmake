# What `cmake --install` puts where (GNU folder names of the installation prefix):
#   bin/velmora-server, bin/velmora-createdb
#   lib/<arch>/velmora/libvelmora.so, libwap.so      found by the server without settings
#   share/velmora/demo/                               the installation's pages, templates, demo seed
#   share/doc/velmora/, share/man/man8/velmora-server.8
#   <sysconfdir>/velmora/velmora.conf                 the default configuration (kept when present)
#   <sysconfdir>/logrotate.d/velmora, lib/systemd/system/velmora.service, lib/sysusers.d/velmora.conf
set(VELMORA_SYSTEMD_UNIT_DIR "lib/systemd/system" CACHE STRING "Folder of the systemd unit, below the prefix")
set(VELMORA_SYSUSERS_DIR "lib/sysusers.d" CACHE STRING "Folder of the sysusers.d file, below the prefix")
set(VELMORA_STATE_DIR "${CMAKE_INSTALL_FULL_LOCALSTATEDIR}/lib/velmora")
set(VELMORA_LOG_DIR "${CMAKE_INSTALL_FULL_LOCALSTATEDIR}/log/velmora")
set(VELMORA_CONFIG_FILE "${CMAKE_INSTALL_FULL_SYSCONFDIR}/velmora/velmora.conf")

install(TARGETS velmora-server velmora-createdb RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS velmora wap LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/velmora)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/demo/ DESTINATION ${CMAKE_INSTALL_DATADIR}/velmora/demo)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR} FILES_MATCHING PATTERN "*.md")
install(FILES ${PROJECT_SOURCE_DIR}/docs/velmora-server.8 DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)

configure_file(${CMAKE_CURRENT_LIST_DIR}/velmora.service.in ${PROJECT_BINARY_DIR}/packaging/velmora.service @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/velmora.conf.in ${PROJECT_BINARY_DIR}/packaging/velmora.conf @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/velmora.logrotate.in ${PROJECT_BINARY_DIR}/packaging/velmora.logrotate @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/velmora.service DESTINATION ${VELMORA_SYSTEMD_UNIT_DIR})
# The outside daily run, for installations that turn the built-in one off (daily_run = off).
configure_file(${CMAKE_CURRENT_LIST_DIR}/velmora-daily.service.in ${PROJECT_BINARY_DIR}/packaging/velmora-daily.service @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/velmora-daily.service ${CMAKE_CURRENT_LIST_DIR}/velmora-daily.timer
  DESTINATION ${VELMORA_SYSTEMD_UNIT_DIR})
# The outside nightly backup, for installations that turn the built-in one off (backup_keep_daily = 0).
configure_file(${CMAKE_CURRENT_LIST_DIR}/velmora-backup.service.in ${PROJECT_BINARY_DIR}/packaging/velmora-backup.service @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/velmora-backup.service ${CMAKE_CURRENT_LIST_DIR}/velmora-backup.timer
  DESTINATION ${VELMORA_SYSTEMD_UNIT_DIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/velmora.sysusers DESTINATION ${VELMORA_SYSUSERS_DIR} RENAME velmora.conf)
install(FILES ${PROJECT_BINARY_DIR}/packaging/velmora.logrotate
  DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/logrotate.d RENAME velmora)
# The configuration is the operator's: an upgrade never overwrites one that is there.
install(CODE "
  set(config \"\$ENV{DESTDIR}${VELMORA_CONFIG_FILE}\")
  if(EXISTS \"\${config}\")
    message(STATUS \"Keeping: \${config}\")
  else()
    file(INSTALL \"${PROJECT_BINARY_DIR}/packaging/velmora.conf\" DESTINATION \"${CMAKE_INSTALL_FULL_SYSCONFDIR}/velmora\"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE)
  endif()
")
