# tavrik_add_qml_module(<target> URI <Module.Name> [qt_add_qml_module options...])
#
# Every QML module of the application goes through here, so all of them sit
# under one resource prefix: the one Qt 6.4's engines search by themselves,
# which lets the application, the tests and the benchmarks import any module
# with no import path of their own. The modules are linked into the program
# statically; whoever builds views imports their plugins (Q_IMPORT_QML_PLUGIN).
set(TAVRIK_QML_RESOURCE_PREFIX /qt-project.org/imports)

function(tavrik_add_qml_module target)
  foreach(option RESOURCE_PREFIX VERSION NO_PLUGIN_OPTIONAL)
    if(option IN_LIST ARGN)
      message(FATAL_ERROR "tavrik_add_qml_module(${target}): ${option} is set for every module here")
    endif()
  endforeach()
  qt_add_qml_module(${target} ${ARGN}
    VERSION 1.0
    RESOURCE_PREFIX ${TAVRIK_QML_RESOURCE_PREFIX}
    NO_PLUGIN_OPTIONAL
  )
  # The QML compiler's units include much of Qt Qml each.
  tavrik_use_pch(${target} tavrik_qml_pch)
endfunction()
