# The start benchmark starts two programs: the yardstick window built here and
# the game client against an in-process table server and fake lobby.
add_executable(start_anchor ${CMAKE_CURRENT_SOURCE_DIR}/start_anchor/main.cpp)
target_link_libraries(start_anchor PRIVATE Qt6::Widgets)
vusk_warnings(start_anchor)
target_link_libraries(bench_start PRIVATE vusk_fakelobby vusk_tableserver)
add_dependencies(bench_start start_anchor vusk)
target_compile_definitions(bench_start PRIVATE VUSK_CLIENT_PATH="$<TARGET_FILE:vusk>"
                                               START_ANCHOR_PATH="$<TARGET_FILE:start_anchor>")
