# Turns the map data's motorways (GeoJSON LineStrings) into a C++ source with one flat array of
# longitude/latitude pairs and one array of line lengths, so that the demo server needs no data
# file at run time. Run as: cmake -DINPUT=roads.geojson -DOUTPUT=road_data.cpp -P this-file
file(READ "${INPUT}" json)
get_filename_component(inputName "${INPUT}" NAME)
string(JSON featureCount LENGTH "${json}" features)
math(EXPR lastFeature "${featureCount} - 1")
set(coordinates "")
set(lengths "")
foreach(f RANGE ${lastFeature})
  string(JSON type GET "${json}" features ${f} geometry type)
  if(NOT type STREQUAL "LineString")
    continue()
  endif()
  string(JSON line GET "${json}" features ${f} geometry coordinates)
  string(JSON pointCount LENGTH "${line}")
  math(EXPR lastPoint "${pointCount} - 1")
  foreach(p RANGE ${lastPoint})
    string(JSON lon GET "${line}" ${p} 0)
    string(JSON lat GET "${line}" ${p} 1)
    string(APPEND coordinates "    ${lon}, ${lat},\n")
  endforeach()
  string(APPEND lengths "    ${pointCount},\n")
endforeach()
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${inputName} by make_road_data.cmake; do not edit.\n"
  "#include \"tools/demo-server/road_network.h\"\n\n"
  "namespace kestrovin::demo {\n"
  "const double kRoadCoordinates[] = {\n${coordinates}};\n"
  "const int kRoadLineLengths[] = {\n${lengths}};\n"
  "const int kRoadLineCount = sizeof kRoadLineLengths / sizeof kRoadLineLengths[0];\n"
  "} // namespace kestrovin::demo\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
