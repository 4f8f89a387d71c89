-- The aabb2d sub-table: the box functions over vector2 values, with the 2D
-- box's own transform and edge loop.
local B = "vec2(0, 0), vec2(1, 2)"
return {
  { "glm.aabb2d.new(vec2(1, 5), vec2(4, 2))", "vec2(1.000000, 2.000000), vec2(4.000000, 5.000000)" },
  { "glm.aabb2d.new(vec2(1, 5), vec3(4, 2, 0))", "error: bad argument #2 to 'new' (vector2 expected, got vector)" },
  { "glm.aabb2d.new({vec2(1, 5), vec3(4, 2, 0)})", "error: Invalid table index: 2 for vector2" },
  { "glm.aabb2d.new()", "vec2(inf, inf), vec2(-inf, -inf)" },
  { "glm.aabb2d.cornerPoint(" .. B .. ", 1), glm.aabb2d.cornerPoint(" .. B .. ", 2), glm.aabb2d.cornerPoint(" .. B .. ", 4)", "vec2(0.000000, 2.000000), vec2(1.000000, 0.000000), vec2(0.000000, 0.000000)" },
  { "glm.aabb2d.edge(" .. B .. ", 1)", "vec2(1.000000, 0.000000), vec2(1.000000, 2.000000)" },
  { "glm.aabb2d.edge(" .. B .. ", 3)", "vec2(0.000000, 2.000000), vec2(0.000000, 0.000000)" },
  { "glm.aabb2d.edge(" .. B .. ", -1)", "vec2(0.000000, 0.000000), vec2(1.000000, 0.000000)" },
  { "glm.aabb2d.volume(vec2(0, 0), vec2(2, 3)), glm.aabb2d.volume(vec2(0, 0), vec2(-2, 3))", "6.0, -6.0" },
  { "glm.aabb2d.operator_mul(mat3(vec3(1, 0, 0), vec3(0, 1, 0), vec3(5, 5, 1)), " .. B .. ")", "vec2(0.000000, 0.000000), vec2(1.000000, 2.000000)" },
  { "glm.aabb2d.operator_mul(glm.translate(mat4(), vec3(5, 5, 0)), " .. B .. ")", "vec2(5.000000, 5.000000), vec2(6.000000, 7.000000)" },
  { [[local q = glm.angleAxis(glm.radians(45), vec3(0, 0, 1))
      local a, b = glm.aabb2d.operator_mul(q, vec2(-1, -1), vec2(1, 1))
      local c, d = glm.aabb2d.operator_mul(glm.mat3_cast(q), vec2(-1, -1), vec2(1, 1))
      return math.abs(a.x + math.sqrt(2)) < 1e-6, math.abs(b.y - math.sqrt(2)) < 1e-6, a == c, b == d]], "true, true, true, true" },
  { "glm.aabb2d.operator_mul(mat2(), " .. B .. ")", "error: bad argument #1 to 'operator_mul' (invalid matrix dimensions expected, got matrix)" },
  { "glm.aabb2d.operator_mul(quat(1, 0, 0, 0), vec3(0, 0, 0), vec2(1, 1))", "error: bad argument #2 to 'operator_mul' (vector2 expected, got vector)" },
  { "glm.aabb2d.intersectsRay(vec2(0, 0), vec2(1, 1), vec2(-1, 0.5), vec2(2, 0))", "true, 1.0, 2.0" },
  { "glm.aabb2d.intersectsSegment(vec2(0, 0), vec2(1, 1), vec2(-0.5, 0.5), vec2(-0.25, 0.5))", "true, 0.5, 1.0" },
  { "glm.aabb2d.intersectsLine(vec2(0, 0), vec2(1, 1), vec2(-1, 2), vec2(1, 0))", "false, 1.0, 2.0" },
  { "glm.aabb2d.fromCenterAndSize(vec2(0, 0), 2)", "vec2(-1.000000, -1.000000), vec2(1.000000, 1.000000)" },
  { "glm.aabb2d.fromCenterAndSize(vec2(0, 0), vec3(2, 2, 2))", "error: bad argument #2 to 'fromCenterAndSize' (vector2 expected, got vector)" },
  { "glm.aabb2d.closestPoint(" .. B .. ", vec2(3, -1)), glm.aabb2d.distance(" .. B .. ", vec2(4, 6)), glm.aabb2d.contains(" .. B .. ", vec2(1, 2))", "vec2(1.000000, 0.000000), 5.0, true" },
  { "glm.aabb2d.projectToAxis(" .. B .. ", vec2(0, -1))", "-2.0, 0.0" },
  { "glm.aabb2d.equal == glm.segment2d.equal, glm.aabb2d.centroid == glm.aabb2d.centerPoint, glm.aabb2d.intersectRay == glm.aabb2d.intersectsRay, glm.aabb2d.equal(" .. B .. ", " .. B .. ", vec2(0, 0))",
    "true, true, true, true" },
}
