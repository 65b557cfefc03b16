add_library(vyn_warnings INTERFACE)
target_compile_options(vyn_warnings INTERFACE -Wall -Wextra $<$<BOOL:${VYN_WERROR}>:-Werror>)
