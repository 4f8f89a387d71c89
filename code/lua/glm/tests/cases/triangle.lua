-- The triangle sub-table: winding, moves and transforms, comparisons,
-- measures, barycentric coordinates, planes and normals, containment in a
-- slab around the plane, closest points, distances and crossings.
local T = "vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0)"
local big = "vec3(0, 0, 0), vec3(3, 0, 0), vec3(0, 3, 0)"
return {
  -- values, operators and comparisons
  { "glm.triangle.operator_negate(" .. T .. ")", "vec3(0.000000, 0.000000, 0.000000), vec3(0.000000, 1.000000, 0.000000), vec3(1.000000, 0.000000, 0.000000)" },
  { "glm.triangle.operator_add(" .. T .. ", vec3(1, 2, 3))", "vec3(1.000000, 2.000000, 3.000000), vec3(2.000000, 2.000000, 3.000000), vec3(1.000000, 3.000000, 3.000000)" },
  { "glm.triangle.operator_sub(" .. T .. ", vec3(1, 2, 3))", "vec3(-1.000000, -2.000000, -3.000000), vec3(0.000000, -2.000000, -3.000000), vec3(-1.000000, -1.000000, -3.000000)" },
  { "glm.triangle.operator_add(" .. T .. ", vec2(1, 2))", "error: bad argument #4 to 'operator_add' (vector3 expected, got vector)" },
  { "glm.triangle.operator_mul(mat4x3(vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1), vec3(5, 6, 7)), " .. T .. ")",
    "vec3(5.000000, 6.000000, 7.000000), vec3(6.000000, 6.000000, 7.000000), vec3(5.000000, 7.000000, 7.000000)" },
  { "glm.triangle.operator_mul(mat4(vec4(1, 0, 0, 1), vec4(0, 1, 0, 1), vec4(0, 0, 1, 1), vec4(1, 1, 1, 2)), " .. T .. ")",
    "vec3(1.000000, 1.000000, 1.000000), vec3(2.000000, 1.000000, 1.000000), vec3(1.000000, 2.000000, 1.000000)" },
  { "glm.triangle.operator_mul(mat2(), 1, 2, 3)", "error: bad argument #1 to 'operator_mul' (invalid matrix dimensions expected, got matrix)" },
  { "glm.triangle.operator_mul(1, " .. T .. ")", "error: bad argument #1 to 'operator_mul' (quat or matrix expected, got number)" },
  { [[local a, b, c = glm.triangle.operator_mul(glm.angleAxis(glm.radians(90), vec3(0, 0, 1)), vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1))
      return math.abs(a.y - 1) < 1e-6, math.abs(b.x + 1) < 1e-6, c.z]], "true, true, 1.0" },
  { "glm.triangle.operator_equals(" .. T .. ", " .. T .. "), glm.triangle.operator_equals(" .. T .. ", vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 0)), glm.triangle.operator_equals(vec3(0/0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0), vec3(0/0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0))",
    "true, false, false" },
  { "glm.triangle.equal(" .. T .. ", " .. T .. "), glm.triangle.equal(" .. T .. ", vec3(0.05, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0), 0.1), glm.triangle.equal(" .. T .. ", vec3(0.05, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0), vec3(0.1, 0, 0)), glm.triangle.equal(" .. T .. ", vec3(0, 0.05, 0), vec3(1, 0, 0), vec3(0, 1, 0), vec3(0.1, 0, 0))",
    "true, true, true, false" },
  { "glm.triangle.equal(" .. T .. ", vec3(-0.0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0), 0), glm.triangle.equal(" .. T .. ", vec3(0, 0, 0), vec3(1.0000001, 0, 0), vec3(0, 1, 0), 0)", "true, false" },
  { "glm.triangle.equal(" .. T .. ", " .. T .. ", nil)", "error: bad argument #7 to 'equal' (expected none, number or vector expected, got nil)" },
  { "glm.triangle.equal(" .. T .. ", " .. T .. ", vec2(1, 1))", "error: bad argument #7 to 'equal' (expected none, number or vector expected, got vector)" },
  { "glm.triangle.equal(vec3(0/0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0), vec3(0/0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0), 0.5), glm.triangle.notEqual(vec3(0/0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0), vec3(0/0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0), 0.5)",
    "false, false" },
  { "glm.triangle.isfinite(vec3(1/0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0)), glm.triangle.isinf(vec3(1/0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0)), glm.triangle.isnan(vec3(0, 0, 0), vec3(1, 0/0, 0), vec3(0, 1, 0)), glm.triangle.isinf(vec3(0, 0, 0), vec3(1, 0/0, 0), vec3(0, 1, 0))",
    "false, true, true, false" },
  { "glm.triangle.isDegenerate(vec3(0, 0, 0), vec3(1, 0, 0), vec3(2, 0, 0)), glm.triangle.isDegenerate(vec3(0, 0, 0), vec3(1e-8, 0, 0), vec3(0, 1, 0))", "false, true" },

  -- measures, corners and edges
  { "glm.triangle.centroid(" .. big .. "), glm.triangle.area(" .. big .. "), math.abs(glm.triangle.perimeter(" .. big .. ") - (6 + math.sqrt(18))) < 1e-5",
    "vec3(1.000000, 1.000000, 0.000000), 4.5, true" },
  { "glm.triangle.signedArea(" .. T .. ", vec3(0, 0, 0)), glm.triangle.signedArea(" .. T .. ", vec3(1, 1, 0)), glm.triangle.signedArea(" .. T .. ", vec3(0.5, 0.5, 0))", "1.0, -1.0, 0.0" },
  { "glm.triangle.edge(" .. T .. ", 3)", "vec3(0.000000, 0.000000, 0.000000), vec3(1.000000, 0.000000, 0.000000)" },
  { "glm.triangle.edge(" .. T .. ", -1)", "vec3(0.000000, 0.000000, 0.000000), vec3(1.000000, 0.000000, 0.000000)" },
  { "glm.triangle.edge(" .. T .. ", 2)", "vec3(0.000000, 1.000000, 0.000000), vec3(0.000000, 0.000000, 0.000000)" },
  { "glm.triangle.edge(" .. T .. ", 1)", "vec3(1.000000, 0.000000, 0.000000), vec3(0.000000, 1.000000, 0.000000)" },
  { "glm.triangle.cornerPoint(" .. T .. ", 0), glm.triangle.cornerPoint(" .. T .. ", 2), glm.triangle.cornerPoint(" .. T .. ", 7)",
    "vec3(0.000000, 0.000000, 0.000000), vec3(0.000000, 1.000000, 0.000000), vec3(0.000000, 0.000000, 0.000000)" },
  { "glm.triangle.extremePoint(" .. T .. ", vec3(-1, -1, 0)), glm.triangle.extremePoint(" .. T .. ", vec3(0, 0, 0)), glm.triangle.extremePoint(vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0), vec3(-1, -2, -3))",
    "vec3(0.000000, 0.000000, 0.000000), vec3(0.000000, 0.000000, 0.000000), vec3(0.000000, 0.000000, 0.000000)" },
  { "glm.triangle.extremePoint(vec3(1, 1, 1), vec3(2, 0, 0), vec3(0, 2, 0), vec3(-1, -1, -1))", "vec3(2.000000, 0.000000, 0.000000)" },
  { "glm.triangle.boundingAABB(vec3(1, 5, -1), vec3(2, -3, 4), vec3(0, 0, 0))", "vec3(0.000000, -3.000000, -1.000000), vec3(2.000000, 5.000000, 4.000000)" },

  -- barycentric coordinates
  { "glm.triangle.uvw(" .. T .. ", vec3(0, 0, 0)), glm.triangle.uvw(" .. T .. ", vec3(1, 0, 0)), glm.triangle.uvw(" .. T .. ", vec3(0, 1, 0)), glm.triangle.uv(" .. T .. ", vec3(0, 1, 0))",
    "vec3(1.000000, 0.000000, 0.000000), vec3(-0.000000, 1.000000, 0.000000), vec3(0.000000, 0.000000, 1.000000), vec2(0.000000, 1.000000)" },
  { "glm.triangle.uvw(vec3(2, 0, 0), vec3(2, 1, 0), vec3(2, 0, 1), vec3(2, 0.25, 0.5)), glm.triangle.uvw(" .. T .. ", vec3(0.25, 0.5, 7))",
    "vec3(0.250000, 0.250000, 0.500000), vec3(0.250000, 0.250000, 0.500000)" },
  { "glm.triangle.pointuv(" .. T .. ", 0.25, 0.5), glm.triangle.pointuvw(" .. T .. ", 0.25, 0.25, 0.5), glm.triangle.pointuvw(" .. T .. ", 2, 2, 2)",
    "vec3(0.250000, 0.500000, 0.000000), vec3(0.250000, 0.500000, 0.000000), vec3(2.000000, 2.000000, 0.000000)" },
  { "glm.triangle.inside_triangle(0.2, 0.3, 0.5), glm.triangle.inside_triangle(0.5, 0.5, 0.5), glm.triangle.inside_triangle(-0.1, 0.6, 0.5), glm.triangle.inside_triangle(0/0, 0.5, 0.5)",
    "true, false, false, false" },
  { "glm.triangle.inside_triangle(0.2, 0.3)", "error: bad argument #3 to 'inside_triangle' (number expected, got no value)" },

  -- planes and normals
  { "glm.triangle.planeCCW(vec3(0, 0, 1), vec3(1, 0, 1), vec3(0, 1, 1))", "vec3(0.000000, 0.000000, 1.000000), 1.0" },
  { "glm.triangle.planeCW(vec3(0, 0, 1), vec3(1, 0, 1), vec3(0, 1, 1))", "vec3(0.000000, 0.000000, -1.000000), -1.0" },
  { "glm.triangle.planeCCW(vec3(1, 1, 1), vec3(1, 1, 1), vec3(1, 1, 1))", "vec3(0.000000, 0.000000, 1.000000), 0.0" },
  { "local n = glm.triangle.normalCCW(vec3(1, 1, 1), vec3(1, 1, 1), vec3(1, 1, 1)); return n.x ~= n.x, n.z ~= n.z", "true, true" },
  { "glm.triangle.unnormalizedNormalCCW(" .. big .. "), glm.triangle.unnormalizedNormalCW(" .. big .. "), glm.triangle.normalCCW(" .. big .. "), glm.triangle.normalCW(" .. big .. ")",
    "vec3(0.000000, 0.000000, 9.000000), vec3(0.000000, 0.000000, -9.000000), vec3(0.000000, 0.000000, 1.000000), vec3(0.000000, 0.000000, -1.000000)" },

  -- containment, closest points, distances
  { "glm.triangle.contains(" .. T .. ", vec3(1/3, 1/3, 0)), glm.triangle.contains(" .. T .. ", vec3(0, 1, 0)), glm.triangle.contains(" .. T .. ", vec3(0.5, 0.5, 0)), glm.triangle.contains(" .. T .. ", vec3(0.5, 0, 0))",
    "true, true, true, true" },
  { "glm.triangle.contains(" .. T .. ", vec3(0.25, 0.25, 0.001)), glm.triangle.contains(" .. T .. ", vec3(0.25, 0.25, 0.001), 1e-5), glm.triangle.contains(" .. T .. ", vec3(0.25, 0.25, 0), nil), glm.triangle.contains(" .. T .. ", vec3(0.25, 0.25, 0), 0), glm.triangle.contains(" .. T .. ", vec3(0.75, 0.75, 0))",
    "false, true, true, true, false" },
  { "glm.triangle.containsSegment(" .. T .. ", vec3(0.1, 0.1, 0), vec3(0.2, 0.2, 0)), glm.triangle.containsSegment(" .. T .. ", vec3(0.1, 0.1, 0), vec3(2, 0.2, 0)), glm.triangle.containsTriangle(" .. T .. ", " .. T .. ")",
    "true, false, true" },
  { "glm.triangle.closestPoint(" .. T .. ", vec3(0.2, 0.2, 5)), glm.triangle.closestPoint(" .. T .. ", vec3(1.5, 1, 0)), glm.triangle.closestPoint(" .. T .. ", vec3(-1, 0.25, 0)), glm.triangle.closestPoint(" .. T .. ", vec3(-1, -1, 0))",
    "vec3(0.200000, 0.200000, 0.000000), vec3(0.750000, 0.250000, 0.000000), vec3(0.000000, 0.250000, 0.000000), vec3(0.000000, 0.000000, 0.000000)" },
  { "glm.triangle.distance(" .. T .. ", vec3(0.2, 0.2, 5)), glm.triangle.distanceSphere(" .. T .. ", vec3(0.2, 0.2, 0.5), 1), glm.triangle.distanceSphere(" .. T .. ", vec3(0.2, 0.2, 5), 1)", "5.0, 0.0, 4.0" },
  { "glm.triangle.intersectsSphere(" .. T .. ", vec3(0.2, 0.2, 2), 2)", "true, vec3(0.200000, 0.200000, 0.000000)" },
  { "glm.triangle.intersectsSphere(" .. T .. ", vec3(0.2, 0.2, 2), 1.5)", "false, vec3(0.200000, 0.200000, 0.000000)" },
  { "glm.triangle.closestSegment(" .. T .. ", vec3(0.25, 0.25, 5), vec3(0.25, 0.25, -5))", "vec3(0.250000, 0.250000, 0.000000), vec3(0.250000, 0.250000, 0.000000)" },
  { "glm.triangle.closestSegment(" .. T .. ", vec3(0.25, 0.25, 1), vec3(0.25, 0.25, 3))", "vec3(0.250000, 0.250000, 0.000000), vec3(0.250000, 0.250000, 1.000000)" },
  { "glm.triangle.closestLine(" .. T .. ", vec3(0.25, 0.25, 1), vec3(0, 0, -2))", "vec3(0.250000, 0.250000, 0.000000), vec3(0.250000, 0.250000, 0.000000)" },
  { "glm.triangle.closestLine(" .. T .. ", vec3(0.5, -1, 1), vec3(1, 0, 0))", "vec3(0.500000, 0.000000, 0.000000), vec3(0.500000, -1.000000, 1.000000)" },

  -- crossings
  { "glm.triangle.intersectsRay(" .. T .. ", vec3(0.25, 0.25, 1), vec3(0, 0, -2))", "true, 0.25, 0.25, 1.0" },
  { "glm.triangle.intersectsRay(" .. T .. ", vec3(0.25, 0.25, 1), vec3(0, 0, 2))", "false, 0.25, 0.25, -1.0" },
  { "glm.triangle.intersectsLine(" .. T .. ", vec3(0.25, 0.25, 1), vec3(0, 0, -2))", "true, 0.25, 0.25, 0.5" },
  { "glm.triangle.intersectsLine(" .. T .. ", vec3(0.25, 0.25, 1), vec3(0, 0, 2))", "true, 0.25, 0.25, -0.5" },
  { "glm.triangle.intersectsLine(" .. T .. ", vec3(0.25, 0.25, 1), vec3(1, 0, 0))", "false, 0.0, 0.0, inf" },
  { "glm.triangle.intersectsSegment(" .. T .. ", vec3(0.25, 0.25, 5), vec3(0.25, 0.25, -5))", "true, 0.25, 0.25, 5.0" },
  { "glm.triangle.intersectsSegment(" .. T .. ", vec3(0.25, 0.25, 5), vec3(0.25, 0.25, 1))", "false, 0.25, 0.25, 5.0" },
  { "glm.triangle.intersectsPlane(" .. T .. ", vec3(0, 0, 1), 0), glm.triangle.intersectsPlane(" .. T .. ", vec3(1, 0, 0), 1), glm.triangle.intersectsPlane(" .. T .. ", vec3(0, 0, 1), 1), glm.triangle.intersectsPlane(" .. T .. ", vec3(1, 0, 0), 0.5)",
    "true, true, false, true" },
  { "glm.triangle.intersectsPlane(" .. T .. ", vec3(0, 0, 1))", "error: bad argument #5 to 'intersectsPlane' (number expected, got no value)" },
  -- containment against the barycentric weights, over points in and near the plane
  { [[local wrong = 0
      for i = 1, 2000 do
        local a = vec3(math.sin(i) * 5, math.cos(i * 1.7) * 5, math.sin(i * 0.3) * 5)
        local b = vec3(math.cos(i * 2.3) * 5, math.sin(i * 0.9) * 5, math.cos(i) * 5)
        local c = vec3(math.sin(i * 3.1) * 5, math.cos(i * 0.4) * 5, math.sin(i * 1.1) * 5)
        local wa, wb = math.sin(i * 7.7), math.cos(i * 5.3)
        local p = glm.triangle.pointuvw(a, b, c, wa, wb, 1 - wa - wb)
        local w = glm.triangle.uvw(a, b, c, p)
        local clear = math.min(w.x, w.y, w.z)
        if math.abs(clear) > 1e-3 and glm.triangle.area(a, b, c) > 1 then
          if glm.triangle.contains(a, b, c, p, 1e-3) ~= (clear > 0) then wrong = wrong + 1 end
        end
      end
      return wrong]], "0" },
}
