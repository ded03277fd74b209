# Finds libzint, the barcode encoder (Debian's libzint-dev), which installs
# neither a pkg-config file nor a CMake package of its own.
#
# Defines Zint_FOUND, Zint_INCLUDE_DIR, Zint_LIBRARY and the imported target
# Zint::Zint (zint.h on its include path, linking libzint).
find_path(Zint_INCLUDE_DIR NAMES zint.h)
find_library(Zint_LIBRARY NAMES zint)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Zint REQUIRED_VARS Zint_LIBRARY Zint_INCLUDE_DIR)
mark_as_advanced(Zint_INCLUDE_DIR Zint_LIBRARY)

if(Zint_FOUND AND NOT TARGET Zint::Zint)
  add_library(Zint::Zint UNKNOWN IMPORTED)
  set_target_properties(Zint::Zint PROPERTIES IMPORTED_LOCATION "${Zint_LIBRARY}"
                                              INTERFACE_INCLUDE_DIRECTORIES "${Zint_INCLUDE_DIR}")
endif()
