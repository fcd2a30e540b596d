# The icons of the program: a fallback icon theme placed beside the program (icons/Tango),
# made of the icons it uses taken from Debian's tango-icon-theme package, so that every
# command has its picture whatever the desktop (or none) provides.
set(NAVETTE_ICON_SOURCE /usr/share/icons/Tango CACHE PATH "Icon theme the bundled icons come from")
set(NAVETTE_ICONS
  # ribbon
  x-office-document edit-undo package-x-generic x-office-address-book system-users contact-new
  x-office-spreadsheet applications-internet folder preferences-desktop-locale accessories-calculator
  text-x-generic text-x-generic-template mail-reply-sender mail-forward applications-accessories
  document-properties drive-harddisk
  # backstage and quick-access bar
  folder-new document-open emblem-favorite document-save drive-removable-media x-office-calendar
  appointment-new system-log-out go-home system-lock-screen system-software-update system-shutdown
  preferences-system document-print
  # navigator bar
  go-first go-previous go-next go-last list-add list-remove accessories-text-editor edit-find
  system-search process-stop edit-clear
  # status bar
  dialog-information)
set(NAVETTE_ICON_SIZES 16x16 22x22 32x32)

if(NOT EXISTS ${NAVETTE_ICON_SOURCE}/index.theme)
  message(FATAL_ERROR "The icon theme ${NAVETTE_ICON_SOURCE} is missing (Debian package tango-icon-theme; build.sh installs it).")
endif()
set(_theme_dir ${PROGRAM_DIR}/icons/Tango)
set(_dirs)
foreach(size ${NAVETTE_ICON_SIZES})
  foreach(name ${NAVETTE_ICONS})
    file(GLOB _found ${NAVETTE_ICON_SOURCE}/${size}/*/${name}.png)
    if(NOT _found)
      message(FATAL_ERROR "Icon ${name} missing from ${NAVETTE_ICON_SOURCE}/${size}")
    endif()
    list(GET _found 0 _file)
    get_filename_component(_context_dir ${_file} DIRECTORY)
    get_filename_component(_context ${_context_dir} NAME)
    configure_file(${_file} ${_theme_dir}/${size}/${_context}/${name}.png COPYONLY)
    list(APPEND _dirs ${size}/${_context})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES _dirs)
list(SORT _dirs)
string(REPLACE ";" "," _dir_list "${_dirs}")
set(_index "[Icon Theme]\nName=Tango\nComment=Icons of zelva, Navette (from the Tango icon library)\nDirectories=${_dir_list}\n")
foreach(d ${_dirs})
  string(REGEX MATCH "^[0-9]+" _px ${d})
  get_filename_component(_context ${d} NAME)
  set(_index "${_index}\n[${d}]\nSize=${_px}\nContext=${_context}\nType=Fixed\n")
endforeach()
file(WRITE ${_theme_dir}/index.theme.new "${_index}")
file(COPY_FILE ${_theme_dir}/index.theme.new ${_theme_dir}/index.theme ONLY_IF_DIFFERENT)
file(REMOVE ${_theme_dir}/index.theme.new)
