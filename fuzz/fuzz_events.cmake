# The records live in the Qt framework layer.
if(TARGET vusk_framework)
  target_link_libraries(${name} PRIVATE vusk_framework)
else()
  set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL TRUE)
endif()
