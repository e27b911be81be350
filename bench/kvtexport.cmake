kvt_add_benchmark(route_export routeExport.cpp LIBS kvt_kvtexport)
set_target_properties(route_export PROPERTIES AUTOMOC OFF)
