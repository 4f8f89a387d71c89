-- The geometry sub-tables hold exactly their registration rows: each
-- table's keys against its name list, alias rows the very same function,
-- and the functions that sub-tables share raw-equal across them.
local rows = {
  aabb = "new fromCenterAndSize aabbFromSphere operator_negate operator_equals operator_add operator_sub operator_mul equal notEqual isinf isnan isfinite isDegenerate centerPoint centroid pointInside minimalEnclosingSphere maximalContainedSphere edge cornerPoint extremePoint pointOnEdge faceCenterPoint facePoint faceNormal facePlane size halfSize diagonal halfDiagonal volume surfaceArea scale closestPoint distance distanceSphere contains containsAABB containsSegment containsTriangle containsSphere containsPolygon grow enclose encloseSegment encloseTriangle encloseSphere encloseAABB enclosePolygon intersectsAABB intersectsSphere intersectsPlane intersectsLine intersectsSegment intersectsRay intersection slabs projectToAxis intersectAABB intersectSphere intersectPlane intersectLine intersectSegment intersectRay",
  line = "operator_negate operator_equals operator_add operator_sub operator_mul equal notEqual to_segment isinf isnan isfinite getPoint closest closestRay closestLine closestSegment closestTriangle contains containsRay containsSegment distance distanceRay distanceLine distanceSegment distanceSphere intersectsAABB intersectsSphere intersectsPlane intersectsTriangle projectToAxis intersectAABB intersectSphere intersectPlane",
  ray = "operator_negate operator_equals operator_add operator_sub operator_mul equal notEqual isinf isnan isfinite getPoint closest closestRay closestLine closestSegment contains containsSegment distance distanceRay distanceLine distanceSegment distanceSphere intersectsSphere intersectsAABB intersectsTriangle intersectPlane projectToAxis intersectSphere intersectAABB intersectPlane",
  triangle = "operator_negate operator_equals operator_add operator_sub operator_mul equal notEqual isinf isnan isfinite isDegenerate centroid area signedArea perimeter edge cornerPoint extremePoint boundingAABB uvw uv pointuv pointuvw inside_triangle planeCCW planeCW unnormalizedNormalCCW unnormalizedNormalCW normalCCW normalCW closestPoint closestSegment closestLine contains containsSegment containsTriangle distance distanceSphere intersectsRay intersectsLine intersectsSegment intersectsSphere intersectsPlane",
  segment = "operator_negate operator_equals operator_add operator_sub operator_mul equal notEqual length length2 isfinite getPoint centerPoint centroid reverse dir extremePoint closestPoint closestRay closestLine closestSegment containsPoint containsSegment closestTriangle distance2 distanceSegment2 distance distanceRay distanceLine distanceSegment distancePlane intersectsSphere intersectsAABB intersectsPlane intersectsSegment intersectsTriangle",
  sphere = "operator_negate operator_equals operator_add operator_sub operator_mul equal notEqual volume surfaceArea isinf isnan isfinite isDegenerate extremePoint contains containsSegment containsSphere containsTriangle containsAABB distance distanceSphere distanceAABB distanceRay distanceSegment distanceLine distanceTriangle closestPoint intersectsSphere intersectsAABB intersectsLine intersectsSegment intersectsRay intersectsPlane intersectsTriangle enclose encloseSegment encloseSphere encloseAABB encloseTriangle extendRadiusToContain extendRadiusToContainSphere maximalContainedAABB fitThroughPoints optimalEnclosingSphere projectToAxis intersectSphere intersectAABB intersectLine intersectSegment intersectRay intersectPlane",
  plane = "operator_negate operator_equals operator_add operator_sub operator_mul equal notEqual fromRay fromLine fromLineSegment fromPointNormal fromPoints isDegenerate isParallel areOnSameSide examineSide isInPositiveDirection isOnPositiveSide passesThroughOrigin angle reverseNormal pointOnPlane point refract project projectLine projectSegment projectRay projectTriangle projectToNegativeHalf projectToPositiveHalf distance distanceSegment distanceSphere signedDistance signedDistanceLine signedDistanceSegment signedDistanceRay signedDistanceAABB signedDistanceSphere signedDistanceTriangle orthoProjection mirrorMatrix mirror closestPointRay closestPointSegment contains containsLine containsRay containsSegment containsTriangle intersectsRay intersectsLine intersectsSegment intersectsTriangle intersectsSphere intersectsAABB intersectsPlane intersectsTriangle clipSegment clipLine clipTriangle",
  aabb2d = "new fromCenterAndSize aabbFromSphere operator_negate operator_equals operator_add operator_sub operator_mul equal notEqual isinf isnan isfinite isDegenerate centerPoint centroid pointInside edge cornerPoint extremePoint size halfSize diagonal halfDiagonal volume scale closestPoint distance distanceSphere contains containsAABB containsSegment containsSphere grow enclose encloseSegment encloseSphere encloseAABB intersectsAABB intersectsLine intersectsSegment intersectsRay intersection projectToAxis intersectAABB intersectLine intersectSegment intersectRay",
  segment2d = "operator_negate operator_equals operator_add operator_sub equal notEqual length length2 isfinite getPoint centerPoint centroid reverse dir extremePoint closestPoint closestRay closestLine closestSegment containsPoint containsSegment distance2 distanceSegment2 distance distanceRay distanceLine distanceSegment distancePlane intersectsAABB intersectsSegment",
  circle = "operator_negate operator_equals operator_add operator_sub equal notEqual area isinf isnan isfinite isDegenerate extremePoint contains containsSegment containsCircle containsAABB distance distanceSphere distanceAABB distanceRay distanceSegment distanceLine closestPoint intersectsCircle intersectsAABB intersectsLine intersectsSegment intersectsRay intersectsPlane enclose encloseSegment encloseSphere encloseAABB extendRadiusToContain extendRadiusToContainCircle maximalContainedAABB projectToAxis intersectCircle intersectAABB intersectLine intersectSegment intersectRay intersectPlane",
}
local aliases = {
  aabb = { diagonal = "size", halfDiagonal = "halfSize", centroid = "centerPoint", intersectAABB = "intersectsAABB", intersectSphere = "intersectsSphere",
           intersectPlane = "intersectsPlane", intersectLine = "intersectsLine", intersectSegment = "intersectsSegment", intersectRay = "intersectsRay" },
  line = { intersectAABB = "intersectsAABB", intersectSphere = "intersectsSphere", intersectPlane = "intersectsPlane" },
  ray = { intersectSphere = "intersectsSphere", intersectAABB = "intersectsAABB" },
  segment = { centroid = "centerPoint" },
  sphere = { distanceLine = "distanceRay", intersectSphere = "intersectsSphere", intersectAABB = "intersectsAABB", intersectLine = "intersectsLine",
             intersectSegment = "intersectsSegment", intersectRay = "intersectsRay", intersectPlane = "intersectsPlane" },
  plane = { fromLine = "fromRay", projectRay = "projectLine", containsRay = "containsLine" },
  aabb2d = { diagonal = "size", halfDiagonal = "halfSize", centroid = "centerPoint", intersectAABB = "intersectsAABB", intersectLine = "intersectsLine",
             intersectSegment = "intersectsSegment", intersectRay = "intersectsRay" },
  segment2d = { centroid = "centerPoint" },
  circle = { distanceLine = "distanceRay", intersectCircle = "intersectsCircle", intersectAABB = "intersectsAABB", intersectLine = "intersectsLine",
             intersectSegment = "intersectsSegment", intersectRay = "intersectsRay", intersectPlane = "intersectsPlane" },
}
-- functions one sub-table shares with another: { table, name, table, name }
local shared = {
  { "segment", "equal", "aabb", "equal" }, { "line", "equal", "aabb", "equal" }, { "ray", "notEqual", "aabb", "notEqual" },
  { "segment", "operator_negate", "aabb", "operator_negate" }, { "segment", "operator_add", "aabb", "operator_add" },
  { "line", "operator_equals", "aabb", "operator_equals" }, { "ray", "isinf", "line", "isinf" }, { "segment", "isfinite", "aabb", "isfinite" },
  { "segment", "centerPoint", "aabb", "centerPoint" },
  { "ray", "operator_negate", "line", "operator_negate" }, { "ray", "operator_add", "line", "operator_add" }, { "ray", "operator_sub", "line", "operator_sub" },
  { "ray", "getPoint", "line", "getPoint" }, { "ray", "closest", "line", "closest" }, { "ray", "contains", "line", "contains" },
  { "ray", "containsSegment", "line", "containsSegment" }, { "ray", "distance", "line", "distance" }, { "ray", "distanceSphere", "line", "distanceSphere" },
  { "segment2d", "equal", "aabb2d", "equal" }, { "segment2d", "operator_sub", "aabb2d", "operator_sub" }, { "segment2d", "isfinite", "aabb2d", "isfinite" },
  { "segment2d", "centerPoint", "aabb2d", "centerPoint" },
  { "plane", "equal", "sphere", "equal" }, { "plane", "notEqual", "sphere", "notEqual" }, { "plane", "operator_equals", "sphere", "operator_equals" },
}

local function serialise(v)
  if type(v) == "string" then return string.format("%q", v) end
  local parts = {}
  for k, x in pairs(v) do
    parts[#parts + 1] = (type(k) == "string" and "[" .. string.format("%q", k) .. "] = " or "") .. serialise(x)
  end
  return "{" .. table.concat(parts, ", ") .. "}"
end
local data = "local rows, aliases, shared = " .. serialise(rows) .. ", " .. serialise(aliases) .. ", " .. serialise(shared) .. "\n"

return {
  { data .. [=[local problems = {}
      for name, list in pairs(rows) do
        local want = {}
        for key in list:gmatch("%S+") do want[key] = true end
        local t = glm[name]
        for key in pairs(want) do
          if type(rawget(t, key)) ~= "function" then problems[#problems + 1] = name .. "." .. key .. " missing" end
        end
        for key in pairs(t) do
          if not want[key] then problems[#problems + 1] = name .. "." .. key .. " extra" end
        end
      end
      table.sort(problems)
      return #problems == 0 and "ok" or table.concat(problems, " ")]=], '"ok"' },
  { data .. [=[local problems = {}
      for name, list in pairs(aliases) do
        for alias, of in pairs(list) do
          if not rawequal(glm[name][alias], glm[name][of]) then problems[#problems + 1] = name .. "." .. alias end
        end
      end
      for _, s in ipairs(shared) do
        if not rawequal(glm[s[1]][s[2]], glm[s[3]][s[4]]) then problems[#problems + 1] = s[1] .. "." .. s[2] end
      end
      return #problems == 0 and "ok" or table.concat(problems, " ")]=], '"ok"' },
  -- the polygon table is not built: its field keeps the placeholder
  { "glm.polygon", "false" },
}
