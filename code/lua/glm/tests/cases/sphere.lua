-- The sphere sub-table: operators and the transform, comparisons, measures,
-- containment, gaps, crossings, growth, and the spheres through and around
-- points.
local U = "vec3(0, 0, 0), 1"
return {
  { "glm.sphere.operator_negate(vec3(1, 2, 3), 4)", "vec3(1.000000, 2.000000, 3.000000), 4.0" },
  { "glm.sphere.operator_add(vec3(1, 2, 3), 4, vec3(1, 1, 1))", "vec3(2.000000, 3.000000, 4.000000), 4.0" },
  { "glm.sphere.operator_sub(vec3(1, 2, 3), '4', vec3(1, 1, 1))", "vec3(0.000000, 1.000000, 2.000000), 4.0" },
  { "glm.sphere.operator_mul(quat(1, 0, 0, 0), vec3(1, 2, 3), 4)", "vec3(1.000000, 2.000000, 3.000000), 4.0" },
  { "glm.sphere.operator_mul(mat4(vec4(2, 0, 0, 0), vec4(0, 2, 0, 0), vec4(0, 0, 2, 0), vec4(1, 0, 0, 1)), " .. U .. ")", "vec3(1.000000, 0.000000, 0.000000), 2.0" },
  { "glm.sphere.operator_mul(mat3(vec3(0, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1)), vec3(1, 1, 1), -2)", "vec3(0.000000, 1.000000, 1.000000), -0.0" },
  { "glm.sphere.operator_mul(mat3x4(vec4(0, 0, 0, 3), vec4(0, 1, 0, 0), vec4(0, 0, 1, 0)), vec3(1, 1, 1), 2)", "vec3(0.000000, 1.000000, 1.000000), 6.0" },
  { "glm.sphere.operator_mul(mat2(), " .. U .. ")", "error: bad argument #1 to 'operator_mul' (invalid matrix dimensions expected, got matrix)" },
  { "glm.sphere.operator_mul(vec3(1, 2, 3), " .. U .. ")", "error: bad argument #1 to 'operator_mul' (quat or matrix expected, got vector)" },
  { "glm.sphere.operator_equals(vec3(0, 0, 0), 1, vec3(-0.0, 0, 0), 1), glm.sphere.operator_equals(vec3(0, 0, 0), 0/0, vec3(0, 0, 0), 0/0)", "true, false" },
  { "glm.sphere.equal(" .. U .. ", " .. U .. "), glm.sphere.equal(vec3(0, 0, 0), 0, vec3(-0.0, 0, 0), 0, 0), glm.sphere.equal(vec3(0, 0, 0), 0, vec3(0, 0, 0), -0.0, 0)", "true, true, false" },
  { "glm.sphere.equal(vec3(0, 0, 0), 1, vec3(0.5, 0, 0), 1.5, vec3(1, 0, 0)), glm.sphere.equal(vec3(0, 0, 0), 1, vec3(0, 0.5, 0), 1, vec3(1, 0, 0))", "true, false" },
  { "glm.sphere.equal(" .. U .. ", " .. U .. ", nil)", "error: bad argument #5 to 'equal' (expected none, number or vector expected, got nil)" },
  { "glm.sphere.notEqual(vec3(0, 0, 0), 1, vec3(0, 0, 0), 1.5), glm.sphere.notEqual(vec3(0, 0, 0), 1, vec3(0, 0, 0), 1.5, 1.0), glm.sphere.notEqual(vec3(0, 0, 0), 0/0, vec3(0, 0, 0), 0/0, 1.0)", "true, false, false" },
  { "glm.sphere.isDegenerate(vec3(0, 0, 0), 0), glm.sphere.isDegenerate(vec3(0, 0, 0), -1), glm.sphere.isDegenerate(vec3(1/0, 0, 0), 0), glm.sphere.isDegenerate(vec3(0, 0, 0), 0/0), glm.sphere.isDegenerate(" .. U .. ")",
    "true, true, false, true, false" },
  { "glm.sphere.isinf(vec3(0, 0, 0), 1/0), glm.sphere.isnan(vec3(0, 0, 0), 1/0), glm.sphere.isfinite(vec3(0, 0/0, 0), 1), glm.sphere.isfinite(" .. U .. ")", "true, false, false, true" },
  { "glm.sphere.volume(" .. U .. ") == 4.1887903213500977, glm.sphere.surfaceArea(" .. U .. ") == 12.566370964050293, glm.sphere.volume(vec3(0, 0, 0), -1) == -4.1887903213500977, glm.sphere.surfaceArea(vec3(0, 0, 0), -1) == 12.566370964050293",
    "true, true, true, true" },
  { "glm.sphere.volume(1)", "error: bad argument #1 to 'volume' (vector3 expected, got number)" },
  { "glm.sphere.extremePoint(vec3(1, 1, 1), 3, vec3(0, 0, 0)), glm.sphere.extremePoint(vec3(1, 1, 1), 3, vec3(0, 2, 0))", "vec3(1.000000, 1.000000, 1.000000), vec3(1.000000, 4.000000, 1.000000)" },
  { "glm.sphere.projectToAxis(vec3(1, 2, 3), 1, vec3(0, 0, 2))", "5.0, 7.0" },
  { "local a, b = glm.sphere.maximalContainedAABB(vec3(0, 0, 0), 2); return a.x == -b.x, math.abs(b.x - math.sqrt(3)) < 1e-6", "true, true" },

  -- containment and gaps
  { "glm.sphere.contains(" .. U .. ", vec3(1, 0, 0)), glm.sphere.contains(" .. U .. ", vec3(1, 0, 0), -1), glm.sphere.contains(" .. U .. ", vec3(1, 0, 0), nil)", "true, false, true" },
  { "glm.sphere.containsSphere(vec3(0, 0, 0), 10, vec3(3, 0, 0), 1), glm.sphere.containsSphere(vec3(0, 0, 0), 10, vec3(3.1, 0, 0), 1)", "true, false" },
  { "glm.sphere.containsAABB(vec3(0, 0, 0), math.sqrt(3), vec3(-1, -1, -1), vec3(1, 1, 1)), glm.sphere.containsAABB(" .. U .. ", vec3(-1, -1, -1), vec3(1, 1, 1))", "true, false" },
  { "glm.sphere.containsSegment(" .. U .. ", vec3(0.5, 0, 0), vec3(0, 0.5, 0)), glm.sphere.containsSegment(" .. U .. ", vec3(0.5, 0, 0), vec3(0, 2, 0))", "true, false" },
  { "glm.sphere.containsTriangle(vec3(0, 0, 0), 1, vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1)), glm.sphere.containsTriangle(vec3(0, 0, 0), 1, vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1.1), 0.5)", "true, true" },
  { "glm.sphere.distance(" .. U .. ", vec3(3, 0, 0)), glm.sphere.distance(" .. U .. ", vec3(0.5, 0, 0)), glm.sphere.distanceSphere(" .. U .. ", vec3(5, 0, 0), 2)", "2.0, 0.0, 2.0" },
  { "math.abs(glm.sphere.distanceLine(" .. U .. ", vec3(5, 2, 0), vec3(1, 0, 0)) - (math.sqrt(29) - 1)) < 1e-6, glm.sphere.distanceLine == glm.sphere.distanceRay", "true, true" },
  { "glm.sphere.distanceSegment(" .. U .. ", vec3(5, 0, 0), vec3(5, 0, 0)), glm.sphere.distanceSegment(" .. U .. ", vec3(3, -1, 0), vec3(3, 1, 0))", "0.0, 2.0" },
  { "glm.sphere.distanceAABB(" .. U .. ", vec3(3, -1, -1), vec3(4, 1, 1)), glm.sphere.distanceTriangle(" .. U .. ", vec3(0, 0, 3), vec3(1, 0, 3), vec3(0, 1, 3))", "2.0, 2.0" },
  { "glm.sphere.closestPoint(" .. U .. ", vec3(0, 0, 3)), glm.sphere.closestPoint(" .. U .. ", vec3(0, 0, 0.5))", "vec3(0.000000, 0.000000, 1.000000), vec3(0.000000, 0.000000, 0.500000)" },
  { "local p = glm.sphere.closestPoint(" .. U .. ", vec3(0, 0, 0)); return p.x ~= p.x", "true" },

  -- overlaps and crossings
  { "glm.sphere.intersectsSphere(" .. U .. ", vec3(3, 0, 0), 2), glm.sphere.intersectsSphere(" .. U .. ", vec3(3.5, 0, 0), 2), glm.sphere.intersectsAABB(" .. U .. ", vec3(1, 0, 0), vec3(2, 1, 1)), glm.sphere.intersectsTriangle(" .. U .. ", vec3(0, 0, 1), vec3(1, 0, 1), vec3(0, 1, 1))",
    "true, false, true, true" },
  { "glm.sphere.intersectsPlane(" .. U .. ", vec3(0, 0, 2), 3), glm.sphere.intersectsPlane(" .. U .. ", vec3(0, 0, 2), 1)", "false, true" },
  { "glm.sphere.intersectsLine(" .. U .. ", vec3(-5, 0, 0), vec3(1, 0, 0))", "2, 4.0, 6.0" },
  { "glm.sphere.intersectsLine(" .. U .. ", vec3(-5, 2, 0), vec3(1, 0, 0))", "0, inf, -inf" },
  -- solved as if the direction had unit length: not 2 and 3
  { "local n, t1, t2 = glm.sphere.intersectsLine(" .. U .. ", vec3(-5, 0, 0), vec3(2, 0, 0)); return n, t1 ~= 2, t2 ~= 3", "2, true, true" },
  { "glm.sphere.intersectsRay(" .. U .. ", vec3(0, 0, 0), vec3(1, 0, 0))", "2, 1.0, 1.0" },
  { "glm.sphere.intersectsRay(" .. U .. ", vec3(5, 0, 0), vec3(1, 0, 0))", "0, -4.0, -4.0" },
  { "glm.sphere.intersectsSegment(" .. U .. ", vec3(-5, 0, 0), vec3(5, 0, 0))", "2, 0.40000000596046448, 0.60000002384185791" },
  { "glm.sphere.intersectsSegment(" .. U .. ", vec3(2, 0, 0), vec3(5, 0, 0))", "0, -3.0, -1.0" },
  { "glm.sphere.intersectsRay(" .. U .. ", vec3(0, 0, 0), vec3(1, 0, 0), {})", "error: bad argument #5 to 'intersectsRay' (number expected, got table)" },
  { "glm.sphere.intersectLine == glm.sphere.intersectsLine, glm.sphere.intersectRay == glm.sphere.intersectsRay, glm.sphere.intersectSegment == glm.sphere.intersectsSegment, glm.sphere.intersectSphere == glm.sphere.intersectsSphere, glm.sphere.intersectAABB == glm.sphere.intersectsAABB, glm.sphere.intersectPlane == glm.sphere.intersectsPlane",
    "true, true, true, true, true, true" },

  -- growth
  { "glm.sphere.enclose(" .. U .. ", vec3(3, 0, 0))", "vec3(1.000000, 0.000000, 0.000000), 2.0" },
  { "glm.sphere.enclose(" .. U .. ", vec3(1, 0, 0))", "vec3(0.000000, 0.000000, 0.000000), 1.0000001192092896" },
  { "glm.sphere.enclose(" .. U .. ", vec3(0.5, 0, 0))", "vec3(0.000000, 0.000000, 0.000000), 1.0" },
  -- the mended step: a point at the centre of a zero sphere keeps the centre
  { "glm.sphere.enclose(vec3(1, 2, 3), 0, vec3(1, 2, 3))", "vec3(1.000000, 2.000000, 3.000000), 1.1920928955078125e-07" },
  { "glm.sphere.encloseSegment(" .. U .. ", vec3(3, 0, 0), vec3(-3, 0, 0))", "vec3(0.000000, 0.000000, 0.000000), 3.0" },
  { "glm.sphere.encloseSphere(" .. U .. ", vec3(4, 0, 0), 1)", "vec3(2.000000, 0.000000, 0.000000), 3.0" },
  { "local c, r = glm.sphere.encloseSphere(" .. U .. ", vec3(0, 0, 0), 2); return c.x == 2^-24, c.y, r == 2 + 2^-22", "true, 0.0, true" },
  { "glm.sphere.encloseAABB(vec3(0, 0, 0), 5, vec3(-1, -1, -1), vec3(1, 1, 1)), glm.sphere.encloseTriangle(vec3(0, 0, 0), 5, vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1))",
    "vec3(0.000000, 0.000000, 0.000000), vec3(0.000000, 0.000000, 0.000000), 5.0" },
  { "glm.sphere.extendRadiusToContain(" .. U .. ", vec3(3, 0, 0)), glm.sphere.extendRadiusToContain(" .. U .. ", vec3(3, 0, 0), 1), glm.sphere.extendRadiusToContain(" .. U .. ", vec3(0.5, 0, 0))",
    "vec3(0.000000, 0.000000, 0.000000), vec3(0.000000, 0.000000, 0.000000), vec3(0.000000, 0.000000, 0.000000), 1.0" },
  { "glm.sphere.extendRadiusToContain(" .. U .. ", vec3(3, 0, 0), 1)", "vec3(0.000000, 0.000000, 0.000000), 4.0" },
  { "glm.sphere.extendRadiusToContain(" .. U .. ", vec3(3, 0, 0))", "vec3(0.000000, 0.000000, 0.000000), 3.0" },
  { "glm.sphere.extendRadiusToContainSphere(" .. U .. ", vec3(2, 0, 0), 1)", "vec3(0.000000, 0.000000, 0.000000), 3.0" },

  -- spheres through and around points
  { "glm.sphere.fitThroughPoints(vec3(0, 0, 0), vec3(2, 0, 0))", "vec3(1.000000, 0.000000, 0.000000), 1.0000001192092896" },
  { "glm.sphere.fitThroughPoints(vec3(1, 0, 0), vec3(0, 1, 0), vec3(-1, 0, 0))", "vec3(0.000000, 0.000000, 0.000000), 1.0" },
  { "local c, r = glm.sphere.fitThroughPoints(vec3(0, 0, 0), vec3(1, 0, 0), vec3(2, 0, 0)); return c.x ~= c.x, c.z ~= c.z, r ~= r", "true, true, true" },
  { "local c, r = glm.sphere.fitThroughPoints(vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0), vec3(1, 1, 0)); return c.y ~= c.y, r ~= r", "true, true" },
  { "glm.sphere.fitThroughPoints(vec3(1, 0, 0), vec3(-1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1), vec3(9, 9, 9), vec3(9, 9, 9))", "vec3(0.000000, 0.000000, 0.000000), 1.0" },
  { "glm.sphere.fitThroughPoints(vec3(1, 0, 0))", "error: bad argument #2 to 'fitThroughPoints' (vector3 expected, got no value)" },
  { "glm.sphere.optimalEnclosingSphere(), glm.sphere.optimalEnclosingSphere(vec3(1, 2, 3))", "vec3(0.000000, 0.000000, 0.000000), vec3(1.000000, 2.000000, 3.000000), 0.0" },
  { "glm.sphere.optimalEnclosingSphere()", "vec3(0.000000, 0.000000, 0.000000), 0.0" },
  { "local a, b = glm.sphere.optimalEnclosingSphere(vec3(0, 0, 0), vec3(2, 0, 0)); local c, d = glm.sphere.optimalEnclosingSphere({vec3(0, 0, 0), vec3(2, 0, 0)}); return a == c, b == d", "true, true" },
  { "glm.sphere.optimalEnclosingSphere({vec3(0, 0, 0), vec3(2, 0, 0), vec2(1, 1)})", "error: Invalid table index: 3 for vector3" },
  { "glm.sphere.optimalEnclosingSphere(vec3(0, 0, 0), vec3(1, 0, 0), 5)", "error: bad argument #3 to 'optimalEnclosingSphere' (vector3 expected, got number)" },
  { "glm.sphere.optimalEnclosingSphere(vec3(0, 0, 0), vec3(1, 0, 0), vec3(2, 0, 0), vec3(3, 0, 0), 5)", "error: bad argument #5 to 'optimalEnclosingSphere' (vector3 expected, got number)" },
  { "local c, r = glm.sphere.optimalEnclosingSphere(vec3(-1, 0, 0), vec3(1, 0, 0), vec3(0, 0.1, 0)); return c, r == 1 + 2^-22", "vec3(0.000000, 0.000000, 0.000000), true" },
  { "local c, r = glm.sphere.optimalEnclosingSphere(vec3(0, 0, 0), vec3(4, 0, 0), vec3(1, 1, 0)); return c, r == 2 + 2^-22", "vec3(2.000000, 0.000000, 0.000000), true" },
  { [[local pts = {}
      for i = 1, 200 do pts[i] = vec3(math.sin(i) * 3, math.cos(i * 1.3) * 2, math.sin(i * 0.7)) end
      local c, r = glm.sphere.optimalEnclosingSphere(pts)
      for i = 1, #pts do if glm.length(pts[i] - c) > r + 1e-5 then return i end end
      return r < 4]], "true" },
  -- the fitted sphere is equidistant from its three or four points, when
  -- they are far from collinear or coplanar (the fit solves in single
  -- precision, so a nearly flat set loses its digits)
  { [[local worst = 0
      for i = 1, 1000 do
        local p = {}
        for k = 1, 4 do p[k] = vec3(math.sin(i * k) * 4, math.cos(i * 1.3 + k) * 4, math.sin(i * 0.7 * k) * 4) end
        local ab, ac, ad = p[2] - p[1], p[3] - p[1], p[4] - p[1]
        local spread = { [3] = glm.length(glm.cross(ab, ac)), [4] = math.abs(glm.dot(ab, glm.cross(ac, ad))) }
        for _, n in ipairs({3, 4}) do
          local c, r = glm.sphere.fitThroughPoints(table.unpack(p, 1, n))
          if spread[n] > 4 and r < 100 then
            for k = 1, n do worst = math.max(worst, math.abs(glm.length(p[k] - c) - r) / (1 + r)) end
          end
        end
      end
      return worst < 1e-3]], "true" },
}
