# Shared helpers for the per-folder targets. Every folder is one library whose
# sources are the .cpp files in it; links name the layers a folder may use.

# The project's warnings are always on for our own code. They stop the build
# only with VUSK_WERROR (the test command sets it, on the compiler it knows), so
# a user's build never fails on a new compiler's false alarm.
function(vusk_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(VUSK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# vusk_library(<name> <folder> [LINKS libs...] [QT])
function(vusk_library name folder)
  cmake_parse_arguments(ARG "QT" "" "LINKS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${folder}/*.cpp)
  file(GLOB hdrs CONFIGURE_DEPENDS ${folder}/*.h)
  if(srcs)
    add_library(${name} STATIC ${srcs} ${hdrs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LINKS})
    vusk_warnings(${name})
    if(ARG_QT)
      set_target_properties(${name} PROPERTIES AUTOMOC ON)
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LINKS})
  endif()
endfunction()

# vusk_test(<name> <folder> [QT] [QTAPP] [LABELS labels...] LINKS libs...): one GoogleTest
# program per test folder. QTAPP adds the shared offscreen QApplication for widget tests;
# LABELS go on every test of the program (ctest -L picks them).
function(vusk_test name folder)
  cmake_parse_arguments(ARG "QT;QTAPP" "" "LINKS;LABELS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${folder}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  if(ARG_QTAPP)
    list(APPEND srcs ${CMAKE_SOURCE_DIR}/tests/common/QtEnvironment.cpp)
    set(ARG_QT ON)
    list(APPEND ARG_LINKS Qt6::Widgets)
  endif()
  # Every test program runs with the tests' own program folder.
  list(APPEND srcs ${CMAKE_SOURCE_DIR}/tests/common/ProgramFolder.cpp)
  add_executable(${name} ${srcs})
  add_dependencies(${name} vusk_test_program)
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    VUSK_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VUSK_BINARY_DIR="${CMAKE_BINARY_DIR}")
  vusk_warnings(${name})
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  set(props ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ${props}
    DISCOVERY_TIMEOUT 60)
endfunction()

# vusk_program_assets(<target>): the folder of the program becomes a program
# folder: our skins, icons, emoticons, bitmaps and sounds are copied beside it
# after each build.
function(vusk_program_assets target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/res/skins $<TARGET_FILE_DIR:${target}>/skins
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/res/icons $<TARGET_FILE_DIR:${target}>/icons
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/res/faces $<TARGET_FILE_DIR:${target}>/faces
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/res/bitmaps $<TARGET_FILE_DIR:${target}>/bitmaps
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/res/sounds $<TARGET_FILE_DIR:${target}>/sounds
    VERBATIM)
endfunction()
