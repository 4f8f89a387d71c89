-- The line sub-table: points along a line, the clamped projection of a
-- point, closest points and distances to rays, lines, segments and
-- triangles, containment, the box, sphere, plane and triangle tests, the
-- projection onto an axis and the transform.
local X = "vec3(0, 0, 0), vec3(1, 0, 0)"
local tri = "vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0)"
return {
  { "glm.line.to_segment(vec3(1, 0, 0), vec3(0, 1, 0), 2)", "vec3(1.000000, 0.000000, 0.000000), vec3(1.000000, 2.000000, 0.000000)" },
  { "glm.line.getPoint(vec3(1, 0, 0), vec3(0, 1, 0), 2)", "vec3(1.000000, 2.000000, 0.000000)" },
  { "glm.line.getPoint(vec3(0, 0, 0), vec3(1, 0, 0))", "error: bad argument #3 to 'getPoint' (number expected, got no value)" },
  { "glm.line.getPoint(vec3(0, 0, 0), vec2(1, 0), 1)", "error: bad argument #2 to 'getPoint' (vector3 expected, got vector)" },

  -- the projection of a point clamps at 0, as on a ray
  { "glm.line.closest(vec3(0, 0, 0), vec3(1, 0, 0), vec3(3, 4, 0))", "vec3(3.000000, 0.000000, 0.000000), 3.0" },
  { "glm.line.closest(vec3(0, 0, 0), vec3(1, 0, 0), vec3(-2, 1, 0))", "vec3(0.000000, 0.000000, 0.000000), 0.0" },
  { "glm.line.closest(vec3(0, 0, 0), vec3(1, 0, 0), vec3(0/0, 0, 0))", "vec3(0.000000, 0.000000, 0.000000), 0.0" },
  { "glm.line.distance(vec3(0, 0, 0), vec3(1, 0, 0), vec3(3, 4, 0))", "4.0, 3.0" },
  { "glm.line.distanceSphere(vec3(0, 0, 0), vec3(1, 0, 0), vec3(3, 4, 0), 1)", "3.0" },
  { "glm.line.distanceSphere(vec3(0, 0, 0), vec3(1, 0, 0), vec3(3, 4, 0), 5)", "0.0" },
  { "glm.line.contains(vec3(0, 0, 0), vec3(1, 0, 0), vec3(1, 0.01, 0), 0.001), glm.line.contains(vec3(0, 0, 0), vec3(1, 0, 0), vec3(1, 0.01, 0)), glm.line.contains(vec3(0, 0, 0), vec3(1, 0, 0), vec3(5, 0, 0))",
    "true, false, true" },
  { "glm.line.containsSegment(vec3(0, 0, 0), vec3(1, 0, 0), vec3(1, 0, 0), vec3(4, 0, 0)), glm.line.containsSegment(vec3(0, 0, 0), vec3(1, 0, 0), vec3(1, 0, 0), vec3(4, 1, 0))", "true, false" },
  { "glm.line.containsRay(vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0), vec3(1, 0, 0), 0.5), glm.line.containsRay(vec3(0, 0, 0), vec3(1, 0, 0), vec3(2, 0, 0), vec3(1.5, 0, 0), 0.5), glm.line.containsRay(vec3(0, 0, 0), vec3(1, 0, 0), vec3(2, 0, 0), vec3(1.25, 0, 0), 0.5)",
    "false, false, true" },

  -- closest points: the two lines solved, then the other side clamped
  { "glm.line.closestLine(vec3(0, 0, 0), vec3(1, 0, 0), vec3(2, 1, 0), vec3(1, 0, 0))", "vec3(0.000000, 0.000000, 0.000000), 0.0, -2.0" },
  { "glm.line.closestLine(vec3(0, 0, 0), vec3(1, 0, 0), vec3(2, 1, 5), vec3(0, 1, 0))", "vec3(2.000000, 0.000000, 0.000000), 2.0, -1.0" },
  { "glm.line.closestLine(vec3(1, 2, 3), vec3(0, 0, 0), vec3(2, 1, 0), vec3(1, 0, 0))", "vec3(1.000000, 2.000000, 3.000000), 0.0, 0.0" },
  { "glm.line.closestLine(vec3(0, 0, 0), vec3(1, 0, 0), vec3(2, 1, 0), vec3(1, 0, 0), {})", "error: bad argument #5 to 'closestLine' (number expected, got table)" },
  { "glm.line.closestRay(vec3(0, 0, 0), vec3(1, 0, 0), vec3(3, 1, 0), vec3(0, 1, 0))", "vec3(3.000000, 0.000000, 0.000000), 3.0, 0.0" },
  { "glm.line.closestRay(vec3(0, 0, 0), vec3(1, 0, 0), vec3(3, -1, 0), vec3(0, 1, 0), 7, 8)", "vec3(3.000000, 0.000000, 0.000000), 3.0, 1.0" },
  { "glm.line.closestSegment(vec3(0, 0, 0), vec3(1, 0, 0), vec3(2, 1, 0), vec3(2, 3, 0))", "vec3(2.000000, 0.000000, 0.000000), 2.0, 0.0" },
  { "glm.line.closestSegment(vec3(0, 0, 0), vec3(1, 0, 0), vec3(2, -1, 0), vec3(4, 1, 0))", "vec3(3.000000, 0.000000, 0.000000), 3.0, 0.5" },
  { "glm.line.distanceSegment(vec3(0, 0, 0), vec3(1, 0, 0), vec3(2, 1, 0), vec3(2, 3, 0))", "1.0, 2.0, 0.0" },
  { "glm.line.distanceRay(vec3(0, 0, 0), vec3(1, 0, 0), vec3(3, 1, 0), vec3(0, 1, 0))", "1.0, 3.0, 0.0" },
  { "glm.line.distanceLine(vec3(0, 0, 0), vec3(1, 0, 0), vec3(2, 1, 5), vec3(0, 1, 0))", "5.0, 2.0, -1.0" },
  { "local d, s, t = glm.line.distanceSegment(vec3(0, 0, 0), vec3(0/0, 0, 0), vec3(2, 1, 0), vec3(2, 3, 0)); return d, s ~= s, t ~= t",
    "-1.0, true, true" },
  { "glm.line.closestTriangle(vec3(0.25, 0.25, -1), vec3(0, 0, 1), vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0))", "vec3(0.250000, 0.250000, 0.000000), 1.0, 0.25, 0.25" },
  { "glm.line.closestTriangle(vec3(0.5, -1, 1), vec3(1, 0, 0), vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0))", "vec3(0.500000, -1.000000, 1.000000), 0.0, 0.5, 0.0" },

  -- intersections
  { "glm.line.intersectsAABB(vec3(-1, 0, 0.5), vec3(1, 0, 0), vec3(0, 0, 0), vec3(1, 1, 1))", "true, 1.0, 2.0" },
  { "glm.line.intersectsAABB(vec3(-1, 2, 0.5), vec3(1, 0, 0), vec3(0, 0, 0), vec3(1, 1, 1), -5, 5)", "false, 1.0, 2.0" },
  { "glm.line.intersectsAABB(vec3(3, 0.5, 0.5), vec3(1, 0, 0), vec3(0, 0, 0), vec3(1, 1, 1))", "true, -3.0, -2.0" },
  { "glm.line.intersectsSphere(vec3(0, 5, 0), vec3(1, 0, 0), vec3(0, 0, 0), 1)", "0, inf, -inf" },
  { "glm.line.intersectsSphere(vec3(-5, 1, 0), vec3(1, 0, 0), vec3(0, 0, 0), 1)", "1, 5.0, 5.0" },
  { "glm.line.intersectsSphere(vec3(-5, 0, 0), vec3(1, 0, 0), vec3(0, 0, 0), 1)", "2, 4.0, 6.0" },
  { "glm.line.intersectsSphere(vec3(-5, 0, 0), vec3(1, 0, 0), vec3(0, 0, 0))", "error: bad argument #4 to 'intersectsSphere' (number expected, got no value)" },
  { "glm.line.intersectsPlane(vec3(0, 0, 5), vec3(0, 0, -1), vec3(0, 0, 1), 0)", "true, 5.0" },
  { "glm.line.intersectsPlane(vec3(0, 0, 5), vec3(0, 0, 1), vec3(0, 0, 1), 0)", "true, -5.0" },
  { "glm.line.intersectsPlane(vec3(1, 0, 0), vec3(1, 0, 0), vec3(0, 0, 1), 0)", "true, 0.0" },
  { "glm.line.intersectsPlane(vec3(0, 0, 1), vec3(1, 0, 0), vec3(0, 0, 1), 0)", "false, 0.0" },
  { "glm.line.intersectsTriangle(vec3(0.25, 0.25, -1), vec3(0, 0, 2), vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0))", "true, 0.5, 0.25, 0.25" },
  { "glm.line.intersectsTriangle(vec3(2, 2, -1), vec3(0, 0, 2), vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0))", "false, inf, 2.0, 2.0" },
  { "glm.line.intersectsTriangle(vec3(0.25, 0.25, -1), vec3(1, 0, 0), vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0))", "false, inf, 0.0, 0.0" },
  { "glm.line.intersectAABB == glm.line.intersectsAABB, glm.line.intersectSphere == glm.line.intersectsSphere, glm.line.intersectPlane == glm.line.intersectsPlane",
    "true, true, true" },
  { "glm.line.projectToAxis(vec3(1, 2, 3), vec3(1, 0, 0), vec3(0, 1, 0))", "2.0, 2.0" },
  { "glm.line.projectToAxis(vec3(1, 2, 3), vec3(1, 0, 0), vec3(1, 1, 0))", "-inf, inf" },

  -- operators and the transform: the direction comes back unit
  { "glm.line.operator_negate(vec3(1, 2, 3), vec3(0, 2, 0))", "vec3(1.000000, 2.000000, 3.000000), vec3(-0.000000, -1.000000, -0.000000)" },
  { "glm.line.operator_add(vec3(1, 2, 3), vec3(0, 2, 0), vec3(1, 1, 1))", "vec3(2.000000, 3.000000, 4.000000), vec3(0.000000, 1.000000, 0.000000)" },
  { "glm.line.operator_sub(vec3(1, 2, 3), vec3(0, 2, 0), vec3(1, 1, 1))", "vec3(0.000000, 1.000000, 2.000000), vec3(0.000000, 1.000000, 0.000000)" },
  { "local o, d = glm.line.operator_negate(vec3(1, 2, 3), vec3(0, 0, 0)); return o, d.x ~= d.x, d.y ~= d.y, d.z ~= d.z",
    "vec3(1.000000, 2.000000, 3.000000), true, true, true" },
  { "glm.line.operator_mul(glm.translate(mat4(), vec3(1, 2, 3)), vec3(0, 0, 0), vec3(2, 0, 0))", "vec3(1.000000, 2.000000, 3.000000), vec3(1.000000, 0.000000, 0.000000)" },
  { "glm.line.operator_mul(mat3(2), vec3(1, 1, 1), vec3(0, 3, 0))", "vec3(2.000000, 2.000000, 2.000000), vec3(0.000000, 1.000000, 0.000000)" },
  { "glm.line.operator_mul(mat4x3(1), vec3(1, 1, 1), vec3(0, 3, 0))", "vec3(1.000000, 1.000000, 1.000000), vec3(0.000000, 1.000000, 0.000000)" },
  { "glm.line.operator_mul(mat3x4(1), vec3(1, 1, 1), vec3(0, 3, 0))", "vec3(1.000000, 1.000000, 1.000000), vec3(0.000000, 1.000000, 0.000000)" },
  { [[local o, d = glm.line.operator_mul(glm.angleAxis(glm.radians(90), vec3(0, 0, 1)), vec3(1, 0, 0), vec3(2, 0, 0))
      return math.abs(o.x) < 1e-6, math.abs(o.y - 1) < 1e-6, math.abs(d.x) < 1e-6, math.abs(d.y - 1) < 1e-6]], "true, true, true, true" },
  { "glm.line.operator_mul(mat2(), vec3(0, 0, 0), vec3(1, 0, 0))", "error: bad argument #1 to 'operator_mul' (invalid matrix dimensions expected, got matrix)" },
  { "glm.line.operator_mul(1, vec3(0, 0, 0), vec3(1, 0, 0))", "error: bad argument #1 to 'operator_mul' (quat or matrix expected, got number)" },
  { "glm.line.operator_mul(quat(1, 0, 0, 0), vec3(0, 0, 0))", "error: bad argument #3 to 'operator_mul' (vector3 expected, got no value)" },

  -- the shared members
  { "glm.line.equal == glm.aabb.equal, glm.line.operator_equals == glm.segment.operator_equals, glm.line.isfinite == glm.aabb.isfinite",
    "true, true, true" },
  { "glm.line.isfinite(vec3(0, 0, 0), vec3(1, 1/0, 0)), glm.line.isinf(vec3(0, 0, 0), vec3(1, 1/0, 0)), glm.line.isnan(vec3(0, 0, 0), vec3(1, 1, 0))", "false, true, false" },
}
