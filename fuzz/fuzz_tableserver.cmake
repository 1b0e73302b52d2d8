target_link_libraries(${name} PRIVATE vusk_tableserver)
