-- The circle sub-table: the ball functions over vector2 values (checked
-- against the sphere's on points with z = 0) and the circle's own area.
local U = "vec2(0, 0), 1"
return {
  { "glm.circle.operator_negate(vec2(1, 2), 3)", "vec2(1.000000, 2.000000), 3.0" },
  { "glm.circle.operator_add(vec2(1, 2), 3, vec2(1, 1))", "vec2(2.000000, 3.000000), 3.0" },
  { "glm.circle.operator_add(vec2(1, 2), 3, vec3(1, 1, 1))", "error: bad argument #3 to 'operator_add' (vector2 expected, got vector)" },
  { "glm.circle.area(" .. U .. ") == 3.1415927410125732, glm.circle.area(vec2(0, 0), 2)", "true, 12.566370964050293" },
  { "glm.circle.equal(vec2(0, 0), 1, vec2(0, 0), 1.5, 1), glm.circle.equal(vec2(0, 0), 1, vec2(0, 0), 1.5, 1.0), glm.circle.equal(vec2(0, 0), 1, vec2(0, 0), 2, vec2(0, 5))", "false, true, false" },
  { "glm.circle.equal(vec2(0, 0), 0, vec2(-0.0, 0), 0, 0), glm.circle.equal(vec2(0, 0), 0, vec2(0, 0), -0.0, 0)", "true, false" },
  { "glm.circle.equal(" .. U .. ", " .. U .. ", nil)", "error: bad argument #5 to 'equal' (expected none, number or vector expected, got nil)" },
  { "glm.circle.equal(" .. U .. ", " .. U .. ", vec3(1, 1, 1))", "error: bad argument #5 to 'equal' (expected none, number or vector expected, got vector)" },
  { "glm.circle.containsCircle(vec2(0, 0), 10, vec2(5, 0), 4), glm.circle.containsCircle(vec2(0, 0), 10, vec2(3, 0), 1)", "false, true" },
  { "local a, b = glm.circle.maximalContainedAABB(" .. U .. "); return a.x == -b.x, b.y == 0.8660253882408142", "true, true" },
  { "glm.circle.intersectsLine(" .. U .. ", vec2(-5, 2), vec2(1, 0))", "0, inf, -inf" },
  { "glm.circle.intersectsLine(" .. U .. ", vec2(-5, 1), vec2(1, 0))", "1, 5.0, 5.0" },
  { "glm.circle.intersectsRay(" .. U .. ", vec2(0, 0), vec2(3, 0))", "2, 1.0, 1.0" },
  { "glm.circle.intersectsSegment(" .. U .. ", vec2(-5, 0), vec2(5, 0))", "2, 0.40000000596046448, 0.60000002384185791" },
  { "glm.circle.distanceLine(" .. U .. ", vec2(3, 0), vec2(1, 0)), glm.circle.distanceLine == glm.circle.distanceRay", "2.0, true" },
  { "glm.circle.encloseSegment(vec2(0, 0), 5, vec2(1, 0), vec2(0, 1))", "vec2(0.000000, 0.000000), 5.0" },
  { "glm.circle.isDegenerate(vec2(1/0, 0), 0), glm.circle.isDegenerate(vec2(0, 0), 0), glm.circle.isDegenerate(" .. U .. ")", "false, true, false" },
  -- the mended step: a point at the centre of a zero circle keeps the centre
  { "glm.circle.enclose(vec2(1, 2), 0, vec2(1, 2))", "vec2(1.000000, 2.000000), 1.1920928955078125e-07" },
  { "glm.circle.containsAABB(vec2(0, 0), math.sqrt(2), vec2(-1, -1), vec2(1, 1)), glm.circle.containsAABB(" .. U .. ", vec2(-1, -1), vec2(1, 1))", "true, false" },
  { "glm.circle.intersectCircle == glm.circle.intersectsCircle, glm.circle.intersectPlane == glm.circle.intersectsPlane, glm.circle.intersectsPlane(" .. U .. ", vec2(0, 2), 3), glm.circle.intersectsPlane(" .. U .. ", vec2(0, 2), 1)",
    "true, true, false, true" },
  -- the same rules as the sphere's, on points in the plane z = 0
  { [[local fails = 0
      local function same(a, b)
        if type(a) == "number" then return a == b or (a ~= a and b ~= b) end
        return a.x == b.x and a.y == b.y
      end
      local function check(name, circleargs, sphereargs)
        local c = table.pack(glm.circle[name](table.unpack(circleargs)))
        local s = table.pack(glm.sphere[name](table.unpack(sphereargs)))
        for i = 1, c.n do
          local sv = s[i]
          if type(sv) ~= "number" and type(sv) ~= "boolean" then sv = vec2(sv.x, sv.y) end
          if type(sv) == "boolean" then if c[i] ~= sv then fails = fails + 1 end
          elseif not same(c[i], sv) then fails = fails + 1 end
        end
      end
      for i = 1, 300 do
        local c2, c3 = vec2(math.sin(i) * 4, math.cos(i * 2.1) * 4), nil
        c3 = vec3(c2.x, c2.y, 0)
        local r = 1 + (i % 5)
        local p2 = vec2(math.cos(i * 0.37) * 8, math.sin(i * 0.91) * 8)
        local p3 = vec3(p2.x, p2.y, 0)
        local q2 = vec2(math.sin(i * 1.7) * 6, math.cos(i * 0.3) * 6)
        local q3 = vec3(q2.x, q2.y, 0)
        check("contains", {c2, r, p2}, {c3, r, p3})
        check("distance", {c2, r, p2}, {c3, r, p3})
        check("closestPoint", {c2, r, p2}, {c3, r, p3})
        check("enclose", {c2, r, p2}, {c3, r, p3})
        check("encloseSegment", {c2, r, p2, q2}, {c3, r, p3, q3})
        check("distanceSegment", {c2, r, p2, q2}, {c3, r, p3, q3})
        check("intersectsSegment", {c2, r, p2, q2}, {c3, r, p3, q3})
        check("intersectsRay", {c2, r, p2, q2}, {c3, r, p3, q3})
        check("extendRadiusToContain", {c2, r, p2}, {c3, r, p3})
      end
      return fails]], "0" },
}
