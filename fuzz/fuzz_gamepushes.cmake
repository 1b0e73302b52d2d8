# The whole game client: its library, the fake lobby's enter data, our pictures.
if(TARGET vusk_game)
  target_link_libraries(${name} PRIVATE vusk_game vusk_fakelobby)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE VUSK_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
else()
  set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL TRUE)
endif()
