add_library(project_warnings INTERFACE)
target_compile_options(project_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wnon-virtual-dtor -Woverloaded-virtual)
if(QUENDAL_WERROR)
    target_compile_options(project_warnings INTERFACE -Werror)
endif()

# Byte and index arithmetic lives in the Qt-free core; keep it strict there.
add_library(core_warnings INTERFACE)
target_link_libraries(core_warnings INTERFACE project_warnings)
target_compile_options(core_warnings INTERFACE -Wsign-conversion)

if(QUENDAL_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
