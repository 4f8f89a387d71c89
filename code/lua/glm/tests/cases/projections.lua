-- Projections, perpendiculars and polar coordinates: the number and vector
-- forms of the projection family, the perpendicularity test, perpendicular
-- vectors with the default hint and the fallback, the bases, and polar.
return {
  { "glm.perp(2, 3), glm.proj(2, 3), glm.projPlane(2, 3), glm.projNorm(2, 3), glm.projDecompose(2, 3)", "0.0, 2.0, 0.0, 18.0, 2.0, 0.0" },
  { "glm.proj(vec2(1, 1), vec2(2, 0)), glm.perp(vec3(1, 1, 0), vec3(0, 3, 0)), glm.projNorm(vec2(1, 1), vec2(2, 0))",
    "vec2(1.000000, 0.000000), vec3(1.000000, 0.000000, 0.000000), vec2(4.000000, 0.000000)" },
  { "glm.projDecompose(vec3(1, 2, 3), vec3(0, 0, 2))", "vec3(0.000000, 0.000000, 3.000000), vec3(1.000000, 2.000000, 0.000000)" },
  { "glm.proj(vec2(1, 1), 2)", "error: bad argument #2 to 'proj' (vector2 expected, got number)" },
  { "glm.perp(quat(1, 0, 0, 0), 1)", "error: bad argument #1 to 'perp' (number or vector expected, got vector)" },
  { "glm.isPerpendicular(vec2(1, 0), vec2(0, 1)), glm.isPerpendicular(0, 5), glm.isPerpendicular(1, 1e-100), glm.isPerpendicular(vec3(1, 1, 0), vec3(1, 0, 0))",
    "true, true, false, false" },
  { "glm.perpendicular(vec3(0, 5, 0)), glm.perpendicular(vec3(1, 0, 0)), glm.perpendicular2(vec3(1, 0, 0))",
    "vec3(0.000000, 0.000000, 1.000000), vec3(0.000000, 0.000000, 1.000000), vec3(0.000000, -1.000000, 0.000000)" },
  { "glm.perpendicular(vec3(1, 0, 0), vec3(1, 0, 0), vec3(7, 7, 7)), glm.perpendicular(vec3(0, 0, 2), vec3(1, 0, 0), vec3(7, 7, 7))",
    "vec3(7.000000, 7.000000, 7.000000), vec3(0.000000, 1.000000, 0.000000)" },
  { "glm.perpendicular(vec3(1, 0, 0), vec3(0, 1, 0))", "error: bad argument #3 to 'perpendicular' (vector3 expected, got no value)" },
  { "glm.perpendicular(vec2(1, 0))", "error: bad argument #1 to 'perpendicular' (vector3 expected, got vector)" },
  { "local p = glm.perpendicular2(vec3(0, 0, 0)) return p.x ~= p.x", "true" },
  { "local p = glm.perpendicularFast(vec3(0, 0, 0.70710677)) return p.x ~= p.x, glm.perpendicularFast(vec3(0, 0, 1)), glm.from_z(vec3(1, 0, 0))",
    "true, vec3(0.000000, -1.000000, 0.000000), vec3(-0.000000, 1.000000, 0.000000)" },
  { "glm.basis(vec3(0, 0, 1))", "vec3(1.000000, -0.000000, -0.000000), vec3(-0.000000, 1.000000, -0.000000)" },
  { "glm.basis(vec3(0, 0, -1))", "vec3(1.000000, -0.000000, 0.000000), vec3(0.000000, -1.000000, -0.000000)" },
  { "glm.perpendicularBasis(vec3(1, 0, -0.0))", "vec3(0.000000, -0.000000, -1.000000), vec3(-0.000000, 1.000000, -0.000000)" },
  { "glm.basis(1)", "error: bad argument #1 to 'basis' (vector3 expected, got number)" },
  { "glm.polar(vec3(0, 0, 5)), glm.allEqual(glm.euclidean(vec2(0, math.pi / 2)), vec3(1, 0, 0), 1e-6)", "vec3(0.000000, 0.000000, 1.000000), true" },
  { "glm.allEqual(glm.euclidean(glm.polar(vec3(0.6, 0.8, 0)).xy), vec3(0.6, 0.8, 0), 1e-6)", "true" },
  { "glm.euclidean(vec3(1, 1, 1))", "error: bad argument #1 to 'euclidean' (vector2 expected, got vector)" },
}
