-- The ray sub-table: the line's point functions registered again, closest
-- points that keep the ray's parameter at 0 or above, and the box, sphere,
-- plane and triangle tests.
local X = "vec3(0, 0, 0), vec3(1, 0, 0)"
local tri = "vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0)"
return {
  { "glm.ray.closest == glm.line.closest, glm.ray.getPoint == glm.line.getPoint, glm.ray.contains == glm.line.contains, glm.ray.containsSegment == glm.line.containsSegment, glm.ray.distance == glm.line.distance, glm.ray.distanceSphere == glm.line.distanceSphere, glm.ray.operator_negate == glm.line.operator_negate, glm.ray.operator_add == glm.line.operator_add, glm.ray.operator_sub == glm.line.operator_sub",
    "true, true, true, true, true, true, true, true, true" },
  { "glm.ray.to_segment, glm.ray.closestTriangle, glm.ray.containsRay, glm.ray.intersectsPlane, glm.ray.intersectPlane ~= nil", "nil, nil, nil, nil, true" },
  { "glm.ray.equal == glm.aabb.equal, glm.ray.isfinite(vec3(0, 0, 0), vec3(0/0, 0, 0))", "true, false" },

  -- closest points
  { "glm.ray.closestLine(vec3(0, 0, 0), vec3(1, 0, 0), vec3(-2, 3, 1), vec3(0, 1, 0))", "vec3(0.000000, 0.000000, 0.000000), 0.0, 0.0" },
  { "glm.ray.closestLine(vec3(0, 0, 0), vec3(1, 0, 0), vec3(-2, -3, 1), vec3(0, 1, 0))", "vec3(0.000000, 0.000000, 0.000000), 0.0, 3.0" },
  { "glm.ray.closestLine(vec3(0, 0, 0), vec3(1, 0, 0), vec3(2, 3, 1), vec3(0, 1, 0), 1, 2)", "vec3(2.000000, 0.000000, 0.000000), 2.0, -3.0" },
  { "glm.ray.closestRay(vec3(0, 0, 0), vec3(1, 0, 0), vec3(-1, 1, 0), vec3(0, 1, 0))", "vec3(0.000000, 0.000000, 0.000000), 0.0, 0.0" },
  { "glm.ray.closestRay(vec3(0, 0, 0), vec3(1, 0, 0), vec3(2, 1, 0), vec3(0, 1, 0))", "vec3(2.000000, 0.000000, 0.000000), 2.0, 0.0" },
  { "glm.ray.closestRay(vec3(0, 0, 0), vec3(1, 0, 0), vec3(-2, -1, 0), vec3(0, 1, 0))", "vec3(0.000000, 0.000000, 0.000000), 0.0, 1.0" },
  { "glm.ray.closestSegment(vec3(0, 0, 0), vec3(1, 0, 0), vec3(-2, -1, 0), vec3(-2, 1, 0))", "vec3(0.000000, 0.000000, 0.000000), 0.0, 0.5" },
  { "glm.ray.closestSegment(vec3(0, 0, 0), vec3(1, 0, 0), vec3(2, 1, 0), vec3(4, 3, 0))", "vec3(2.000000, 0.000000, 0.000000), 2.0, 0.0" },
  { "glm.ray.distanceSegment(vec3(0, 0, 0), vec3(1, 0, 0), vec3(-2, -1, 0), vec3(-2, 1, 0))", "2.0, 0.0, 0.5" },
  { "glm.ray.distanceRay(vec3(0, 0, 0), vec3(1, 0, 0), vec3(2, 1, 0), vec3(0, 1, 0))", "1.0, 2.0, 0.0" },
  { "glm.ray.distanceLine(vec3(0, 0, 0), vec3(1, 0, 0), vec3(-2, -3, 1), vec3(0, 1, 0))", "2.2360680103302, 0.0, 3.0" },
  { "glm.ray.closestRay(vec3(0, 0, 0), vec3(1, 0, 0), vec3(2, 1, 0), vec3(0, 1, 0), false, 'x')", "error: bad argument #6 to 'closestRay' (number expected, got string)" },

  -- intersections: the direction made unit first
  { "glm.ray.intersectsSphere(vec3(0, 0, 0), vec3(2, 0, 0), vec3(0, 0, 0), 1)", "2, 1.0, 1.0" },
  { "glm.ray.intersectsSphere(vec3(5, 0, 0), vec3(1, 0, 0), vec3(0, 0, 0), 1)", "0, -4.0, -4.0" },
  { "glm.ray.intersectsSphere(vec3(-5, 0, 0), vec3(3, 0, 0), vec3(0, 0, 0), 1)", "2, 4.0, 6.0" },
  { "glm.ray.intersectsSphere(vec3(0, 5, 0), vec3(1, 0, 0), vec3(0, 0, 0), 1)", "0, inf, -inf" },
  { "glm.ray.intersectSphere == glm.ray.intersectsSphere", "true" },
  { "glm.ray.intersectsAABB(vec3(0.5, 0.5, 0.5), vec3(3, 0, 0), vec3(0, 0, 0), vec3(1, 1, 1))", "true, 0.0, 0.5" },
  { "glm.ray.intersectsAABB(vec3(2, 0.5, 0.5), vec3(1, 0, 0), vec3(0, 0, 0), vec3(1, 1, 1))", "false, 0.0, -1.0" },
  { "glm.ray.intersectsAABB(vec3(-1, 0.5, 0.5), vec3(2, 0, 0), vec3(0, 0, 0), vec3(1, 1, 1), 0, 1.5)", "true, 1.0, 1.5" },
  { "glm.ray.intersectAABB == glm.ray.intersectsAABB", "true" },
  { "glm.ray.intersectPlane(vec3(0, 0, 1), vec3(0, 0, 1), vec3(0, 0, 1), 0)", "false, -1.0" },
  { "glm.ray.intersectPlane(vec3(1, 0, 0), vec3(1, 0, 0), vec3(0, 0, 1), 0)", "true, 0.0" },
  { "glm.ray.intersectPlane(vec3(0, 0, 4), vec3(0, 0, -2), vec3(0, 0, 1), 0)", "true, 2.0" },
  { "glm.ray.intersectsTriangle(vec3(0.25, 0.25, -1), vec3(0, 0, 2), vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0))", "true, 1.0, 0.25, 0.25" },
  { "glm.ray.intersectsTriangle(vec3(0.25, 0.25, 1), vec3(0, 0, 2), vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0))", "false, -1.0, 0.25, 0.25" },
  { "glm.ray.projectToAxis(vec3(1, 2, 3), vec3(1, 0, 0), vec3(0, 1, 0))", "2.0, 2.0" },
  { "glm.ray.projectToAxis(vec3(1, 2, 3), vec3(1, 0, 0), vec3(1, 1, 0))", "3.0, inf" },
  { "glm.ray.projectToAxis(vec3(1, 2, 3), vec3(-1, 0, 0), vec3(1, 1, 0))", "-inf, 3.0" },
  { [[local o, d = glm.ray.operator_mul(glm.angleAxis(glm.radians(90), vec3(0, 0, 1)), vec3(1, 0, 0), vec3(2, 0, 0))
      return math.abs(o.y - 1) < 1e-6, math.abs(d.y - 1) < 1e-6, math.abs(d.x) < 1e-6]], "true, true, true" },
  { "glm.ray.operator_mul(glm.translate(mat4(), vec3(1, 2, 3)), vec3(0, 0, 0), vec3(0, 0, 5))", "vec3(1.000000, 2.000000, 3.000000), vec3(0.000000, 0.000000, 1.000000)" },
  { "glm.ray.intersectsTriangle(vec3(0.25, 0.25, -1), vec3(0, 0, 2), vec3(0, 0, 0), vec3(1, 0, 0))", "error: bad argument #5 to 'intersectsTriangle' (vector3 expected, got no value)" },
}
