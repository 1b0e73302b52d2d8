# The link lives in the Qt platform layer.
if(TARGET vusk_platform)
  target_link_libraries(${name} PRIVATE vusk_platform)
else()
  set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL TRUE)
endif()
