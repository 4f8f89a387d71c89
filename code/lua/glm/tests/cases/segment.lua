-- The segment sub-table: length and direction, points by fraction, closest
-- points and distances to points, rays, lines, segments and triangles,
-- containment, the plane, sphere, box and triangle tests and the
-- transform of both endpoints.
local S = "vec3(0, 0, 0), vec3(2, 0, 0)"
local tri = "vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0)"
return {
  { "glm.segment.length(vec3(0, 0, 0), vec3(3, 4, 0)), glm.segment.length2(vec3(0, 0, 0), vec3(3, 4, 0)), glm.segment.dir(vec3(0, 0, 0), vec3(0, 4, 0))",
    "5.0, 25.0, vec3(0.000000, 1.000000, 0.000000)" },
  { "glm.segment.getPoint(vec3(0, 0, 0), vec3(2, 0, 0), 0.25), glm.segment.getPoint(vec3(0, 0, 0), vec3(2, 0, 0), 2), glm.segment.reverse(vec3(0, 0, 0), vec3(2, 0, 0))",
    "vec3(0.500000, 0.000000, 0.000000), vec3(4.000000, 0.000000, 0.000000), vec3(2.000000, 0.000000, 0.000000), vec3(0.000000, 0.000000, 0.000000)" },
  { "glm.segment.extremePoint(vec3(0, 0, 0), vec3(2, 0, 0), vec3(0, 1, 0)), glm.segment.extremePoint(vec3(0, 0, 0), vec3(2, 0, 0), vec3(-1, 1, 0)), glm.segment.extremePoint(vec3(0, 0, 0), vec3(2, 0, 0), vec3(0/0, 0, 0))",
    "vec3(2.000000, 0.000000, 0.000000), vec3(0.000000, 0.000000, 0.000000), vec3(0.000000, 0.000000, 0.000000)" },

  -- points
  { "glm.segment.closestPoint(vec3(0, 0, 0), vec3(2, 0, 0), vec3(1.5, 3, 0))", "vec3(1.500000, 0.000000, 0.000000), 0.75" },
  { "glm.segment.closestPoint(vec3(0, 0, 0), vec3(2, 0, 0), vec3(-1, 3, 0))", "vec3(0.000000, 0.000000, 0.000000), 0.0" },
  { "glm.segment.closestPoint(vec3(0, 0, 0), vec3(2, 0, 0), vec3(5, 3, 0))", "vec3(2.000000, 0.000000, 0.000000), 1.0" },
  { "glm.segment.distance(vec3(0, 0, 0), vec3(2, 0, 0), vec3(5, 4, 0))", "5.0, 1.0" },
  { "glm.segment.distance2(vec3(0, 0, 0), vec3(2, 0, 0), vec3(5, 4, 0))", "25.0, 1.0" },
  { "glm.segment.containsPoint(vec3(0, 0, 0), vec3(2, 0, 0), vec3(1, 0.01, 0), 0.001), glm.segment.containsPoint(vec3(0, 0, 0), vec3(2, 0, 0), vec3(3, 0, 0)), glm.segment.containsSegment(vec3(0, 0, 0), vec3(2, 0, 0), vec3(0.5, 0, 0), vec3(1.5, 0, 0)), glm.segment.containsSegment(vec3(0, 0, 0), vec3(2, 0, 0), vec3(0.5, 0, 0), vec3(2.5, 0, 0))",
    "true, false, true, false" },
  -- a zero-length segment: NaN fractions and points, nothing contained
  { [[local a = vec3(1, 1, 1)
      local p, t = glm.segment.closestPoint(a, a, vec3(2, 2, 2))
      local d = glm.segment.dir(a, a)
      return p.x ~= p.x, t ~= t, glm.segment.distance(a, a, a) ~= glm.segment.distance(a, a, a), glm.segment.containsPoint(a, a, a), d.x ~= d.x,
        glm.segment.intersectsAABB(a, a, vec3(0, 0, 0), vec3(2, 2, 2), 5, 6)]],
    "true, true, true, false, true, true, 0.0, 1.0" },

  -- closest points
  { "glm.segment.closestRay(vec3(0, 0, 0), vec3(2, 0, 0), vec3(1, -1, 0), vec3(0, 1, 0))", "vec3(1.000000, 0.000000, 0.000000), 0.5, 1.0" },
  { "glm.segment.distanceRay(vec3(0, 0, 0), vec3(2, 0, 0), vec3(1, -1, 0), vec3(0, 1, 0))", "0.0, 0.5, 1.0" },
  { "glm.segment.closestRay(vec3(0, 0, 0), vec3(2, 0, 0), vec3(1, 1, 0), vec3(0, 1, 0))", "vec3(1.000000, 0.000000, 0.000000), 0.5, 0.0" },
  { "glm.segment.closestLine(vec3(0, 0, 0), vec3(1, 0, 0), vec3(3, -2, 0), vec3(0, 1, 0))", "vec3(1.000000, 0.000000, 0.000000), 1.0, 2.0" },
  { "glm.segment.distanceLine(vec3(0, 0, 0), vec3(1, 0, 0), vec3(3, -2, 0), vec3(0, 1, 0))", "2.0, 2.0, 1.0" },
  { "glm.segment.closestLine(vec3(0, 0, 0), vec3(2, 0, 0), vec3(1, -2, 0), vec3(0, 1, 0))", "vec3(1.000000, 0.000000, 0.000000), 0.5, 2.0" },
  { "glm.segment.closestLine(vec3(0, 0, 0), vec3(2, 0, 0), vec3(1, -2, 0), vec3(0, 0, 0))", "vec3(0.000000, 0.000000, 0.000000), 0.0, 0.0" },
  { "glm.segment.closestSegment(vec3(1, 0, 0), vec3(3, 0, 0), vec3(0, 0, 0), vec3(2, 0, 0))", "vec3(1.000000, 0.000000, 0.000000), 0.0, 0.5" },
  { "glm.segment.closestSegment(vec3(0, 0, 0), vec3(2, 0, 0), vec3(1, 0, 0), vec3(3, 0, 0))", "vec3(1.000000, 0.000000, 0.000000), 0.5, 0.0" },
  { "glm.segment.closestSegment(vec3(0, 0, 0), vec3(2, 0, 0), vec3(1, 1, 0), vec3(1, 3, 0))", "vec3(1.000000, 0.000000, 0.000000), 0.5, 0.0" },
  { "glm.segment.distanceSegment(vec3(0, 0, 0), vec3(2, 0, 0), vec3(1, 1, 0), vec3(1, 3, 0))", "1.0, 0.5, 0.0" },
  { "glm.segment.distanceSegment2(vec3(0, 0, 0), vec3(2, 0, 0), vec3(1, 2, 0), vec3(1, 3, 0))", "4.0, 0.5, 0.0" },
  { "glm.segment.intersectsSegment(vec3(0, 0, 0), vec3(1, 0, 0), vec3(1, 0, 0), vec3(1, 1, 0))", "true, 1.0, 0.0" },
  { "glm.segment.intersectsSegment(vec3(0, 0, 0), vec3(1, 0, 0), vec3(1, 0.5, 0), vec3(1, 1, 0))", "false, 1.0, 0.0" },
  { "glm.segment.closestSegment(vec3(0, 0, 0), vec3(2, 0, 0), vec3(1, 1, 0), vec3(1, 3, 0), 0, 'one')", "error: bad argument #6 to 'closestSegment' (number expected, got string)" },
  { "glm.segment.closestTriangle(vec3(0.25, 0.25, -1), vec3(0.25, 0.25, 1), vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0))", "vec3(0.250000, 0.250000, 0.000000), 0.5, 0.25, 0.25" },
  { "glm.segment.closestTriangle(vec3(0.25, 0.25, 1), vec3(0.25, 0.25, 3), vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0))", "vec3(0.250000, 0.250000, 1.000000), 0.0, 0.25, 0.25" },

  -- planes, spheres, boxes and triangles
  { "glm.segment.distancePlane(vec3(0, 0, -1), vec3(0, 0, 3), vec3(0, 0, 1), 0), glm.segment.distancePlane(vec3(0, 0, 1), vec3(0, 0, 3), vec3(0, 0, 1), 0), glm.segment.distancePlane(vec3(0, 0, -4), vec3(0, 0, -3), vec3(0, 0, 1), 0)",
    "0.0, 1.0, 3.0" },
  { "glm.segment.intersectsPlane(vec3(0, 0, -1), vec3(0, 0, 3), vec3(0, 0, 1), 0), glm.segment.intersectsPlane(vec3(0, 0, 1), vec3(0, 0, 3), vec3(0, 0, 1), 0), glm.segment.intersectsPlane(vec3(0, 0, 0), vec3(0, 0, 3), vec3(0, 0, 1), 0)",
    "true, false, true" },
  { "glm.segment.intersectsSphere(vec3(-0.5, 0, 0), vec3(0.5, 0, 0), vec3(0, 0, 0), 2)", "2, -1.5, 2.5" },
  { "glm.segment.intersectsSphere(vec3(0, 0, 0), vec3(1, 0, 0), vec3(5, 0, 0), 1)", "0, 4.0, 6.0" },
  { "glm.segment.intersectsSphere(vec3(-4, 0, 0), vec3(4, 0, 0), vec3(0, 0, 0), 2)", "2, 0.25, 0.75" },
  { "glm.segment.intersectsSphere(vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 5, 0), 1)", "0, inf, -inf" },
  { "glm.segment.intersectsAABB(vec3(-5, 0.5, 0.5), vec3(5, 0.5, 0.5), vec3(0, 0, 0), vec3(1, 1, 1))", "false, 5.0, 1.0" },
  { "glm.segment.intersectsAABB(vec3(-5, 0.5, 0.5), vec3(5, 0.5, 0.5), vec3(0, 0, 0), vec3(1, 1, 1), nil, 10)", "true, 5.0, 6.0" },
  { "glm.segment.intersectsTriangle(vec3(0.25, 0.25, -5), vec3(0.25, 0.25, 5), vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0))", "true, 5.0, 0.25, 0.25" },
  { "glm.segment.intersectsTriangle(vec3(0.25, 0.25, 1), vec3(0.25, 0.25, 5), vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0))", "false, -1.0, 0.25, 0.25" },

  -- the transform: points only, never normalised
  { "glm.segment.operator_mul(glm.translate(mat4(), vec3(1, 2, 3)), vec3(0, 0, 0), vec3(2, 0, 0))", "vec3(1.000000, 2.000000, 3.000000), vec3(3.000000, 2.000000, 3.000000)" },
  { "glm.segment.operator_mul(mat3(2), vec3(0, 0, 0), vec3(2, 0, 0))", "vec3(0.000000, 0.000000, 0.000000), vec3(4.000000, 0.000000, 0.000000)" },
  { [[local a, b = glm.segment.operator_mul(glm.angleAxis(glm.radians(90), vec3(0, 0, 1)), vec3(1, 0, 0), vec3(2, 0, 0))
      return math.abs(a.y - 1) < 1e-6, math.abs(b.y - 2) < 1e-6]], "true, true" },
  { "glm.segment.operator_mul(vec3(1, 0, 0), vec3(0, 0, 0), vec3(2, 0, 0))", "error: bad argument #1 to 'operator_mul' (quat or matrix expected, got vector)" },

  -- the shared members
  { "glm.segment.operator_negate(vec3(1, 2, 3), vec3(4, 5, 6))", "vec3(-4.000000, -5.000000, -6.000000), vec3(-1.000000, -2.000000, -3.000000)" },
  { "glm.segment.operator_equals(vec3(0, 0, 0), vec3(2, 0, 0), vec3(2, 0, 0), vec3(0, 0, 0)), glm.segment.equal == glm.aabb.equal, glm.segment.centroid == glm.segment.centerPoint, glm.segment.centerPoint(vec3(0, 0, 0), vec3(2, 0, 0))",
    "false, true, true, vec3(1.000000, 0.000000, 0.000000)" },
  { "glm.segment.isinf, glm.segment.isnan, glm.segment.isfinite == glm.aabb.isfinite", "nil, nil, true" },
}
