-- The segment2d sub-table: the segment functions over vector2 endpoints.
local S = "vec2(0, 0), vec2(2, 0)"
return {
  { "glm.segment2d.length(vec2(0, 0), vec2(3, 4)), glm.segment2d.getPoint(" .. S .. ", 0.25), glm.segment2d.extremePoint(" .. S .. ", vec2(0, 1))",
    "5.0, vec2(0.500000, 0.000000), vec2(2.000000, 0.000000)" },
  { "glm.segment2d.length(vec2(0, 0), vec3(3, 4, 0))", "error: bad argument #2 to 'length' (vector2 expected, got vector)" },
  { [[local a = vec2(1, 1)
      local p, t = glm.segment2d.closestPoint(a, a, vec2(2, 2))
      local d = glm.segment2d.dir(a, a)
      return t ~= t, glm.segment2d.containsPoint(a, a, a), d.x ~= d.x]], "true, false, true" },
  { "glm.segment2d.intersectsAABB(vec2(0.5, 0.5), vec2(4.5, 0.5), vec2(0, 0), vec2(5, 1))", "true, 0.0, 1.0" },
  { "glm.segment2d.intersectsAABB(vec2(-2, 0.5), vec2(2, 0.5), vec2(0, 0), vec2(5, 1))", "false, 2.0, 1.0" },
  { "glm.segment2d.intersectsAABB(vec2(-2, 0.5), vec2(2, 0.5), vec2(0, 0), vec2(5, 1), nil, 4)", "true, 2.0, 4.0" },
  { "glm.segment2d.intersectsSegment(vec2(0, 0), vec2(2, 2), vec2(0, 2), vec2(2, 0))", "true, 0.5, 0.5" },
  { "glm.segment2d.closestLine(" .. S .. ", vec2(1, -2), vec2(0, 1))", "vec2(1.000000, 0.000000), 0.5, 2.0" },
  { "glm.segment2d.distanceLine(" .. S .. ", vec2(1, -2), vec2(0, 1))", "0.0, 2.0, 0.5" },
  { "glm.segment2d.closestRay(" .. S .. ", vec2(1, -1), vec2(0, 1))", "vec2(1.000000, 0.000000), 0.5, 1.0" },
  { "glm.segment2d.closestRay(" .. S .. ", vec2(-1, -1), vec2(0, -1))", "vec2(0.000000, 0.000000), 0.0, 0.0" },
  { "glm.segment2d.closestSegment(" .. S .. ", vec2(1, 1), vec2(1, 3)), glm.segment2d.distanceSegment(" .. S .. ", vec2(1, 1), vec2(1, 3))", "vec2(1.000000, 0.000000), 1.0, 0.5, 0.0" },
  { "glm.segment2d.distancePlane(" .. S .. ", vec2(0, 1), -1), glm.segment2d.distancePlane(vec2(0, -1), vec2(0, 1), vec2(0, 1), 0)", "1.0, 0.0" },
  { "glm.segment2d.equal == glm.aabb2d.equal, glm.segment2d.operator_negate(" .. S .. ")", "true, vec2(-2.000000, -0.000000), vec2(-0.000000, -0.000000)" },
  { "glm.segment2d.equal(" .. S .. ", " .. S .. ", vec3(0, 0, 0))", "error: bad argument #5 to 'equal' (expected none, number or vector expected, got vector)" },
  { "glm.segment2d.isinf, glm.segment2d.isnan, glm.segment2d.isfinite == glm.aabb2d.isfinite", "nil, nil, true" },
}
