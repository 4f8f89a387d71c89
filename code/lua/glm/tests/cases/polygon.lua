-- The polygon value and its queries: creation, point access, iteration,
-- text, equality, in-place arithmetic, finalisation, and the measures,
-- frame, edges, shape tests, containment and crossings. SQ is the unit
-- square (0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0).
local SQ = "glm.polygon.new({vec3(0, 0, 0), vec3(1, 0, 0), vec3(1, 1, 0), vec3(0, 1, 0)})"
local function on(source) return "local sq = " .. SQ .. "; return " .. source end
return {
  -- creation
  { "local p = glm.polygon.new(); return #p, tostring(p), p[1]", '0, "Polygon<0>", nil' },
  { "local p = glm.polygon.new(nil); return #p, tostring(glm.polygon.new({}))", '0, "Polygon<0>"' },
  { "local p = glm.polygon.new({vec3(1, 2, 3), vec3(4, 5, 6), vec3(7, 8, 9)}, 'ignored'); return #p, p[2], tostring(p)",
    '3, vec3(4.000000, 5.000000, 6.000000), "Polygon<3>"' },
  { "glm.polygon.new({vec3(1, 2, 3), 5})", "error: Invalid table index: 2 for vector3" },
  { "glm.polygon.new({vec3(1, 2, 3), vec2(5, 5)})", "error: Invalid table index: 2 for vector3" },
  { "glm.polygon.new(vec3(1, 2, 3), vec3(4, 5, 6))", "error: bad argument #1 to 'new' (table)" },
  -- the table's border, read without metamethods
  { "local t = setmetatable({vec3(1, 1, 1)}, {__index = function() return vec3(9, 9, 9) end}); return #glm.polygon.new(t)", "1" },

  -- points: integer keys only, 1-based; other keys find the metatable's functions
  { on("sq[1], sq[4], sq[0], sq[5], sq[-1]"),
    "vec3(0.000000, 0.000000, 0.000000), vec3(0.000000, 1.000000, 0.000000), nil, nil, nil" },
  { on("sq[1.0], rawequal(sq.area, glm.polygon.area), sq.nonesuch"), "nil, true, nil" },
  { "local p = glm.polygon.new({vec3(1, 2, 3), vec3(4, 5, 6), vec3(7, 8, 9)}); p[4] = vec3(0, 0, 1); p[1] = vec3(5, 5, 5); p['2'] = vec3(6, 6, 6); p[3.7] = vec3(7, 7, 7); return #p, p[1], p[2], p[3], p[4]",
    "4, vec3(5.000000, 5.000000, 5.000000), vec3(6.000000, 6.000000, 6.000000), vec3(7.000000, 7.000000, 7.000000), vec3(0.000000, 0.000000, 1.000000)" },
  { "local p = glm.polygon.new({vec3(1, 2, 3)}); p[true] = vec3(0, 0, 0); return #p, p[1]", "1, vec3(0.000000, 0.000000, 0.000000)" },
  { "local p = glm.polygon.new({vec3(1, 2, 3)}); p[false] = vec3(0, 0, 0)", "error: Invalid Polygon index" },
  { "local p = glm.polygon.new({vec3(1, 2, 3), vec3(4, 5, 6), vec3(7, 8, 9)}); p[6] = vec3(0, 0, 0)", "error: Invalid Polygon index" },
  { "local p = glm.polygon.new({vec3(1, 2, 3), vec3(4, 5, 6), vec3(7, 8, 9)}); p[0] = vec3(0, 0, 0)", "error: Invalid Polygon index" },
  { "local p = glm.polygon.new({vec3(1, 2, 3), vec3(4, 5, 6), vec3(7, 8, 9)}); p[-1] = vec3(0, 0, 0)", "error: Invalid Polygon index" },
  { "local p = glm.polygon.new({vec3(1, 2, 3)}); p[1] = 5", "error: bad argument #3 to 'newindex' (vector3 expected, got number)" },
  { "local p = glm.polygon.new({vec3(1, 2, 3)}); p.x = vec3(0, 0, 0)", "error: bad argument #2 to 'newindex' (number expected, got string)" },
  { "local p = glm.polygon.new({vec3(1, 2, 3)}); p[1.5e300] = vec3(0, 0, 0)", "error: Invalid Polygon index" },
  -- a failed assignment keeps the points written before it
  { "local p = glm.polygon.new({vec3(1, 2, 3)}); p[2] = vec3(4, 5, 6); pcall(function() p[9] = vec3(0, 0, 0) end); return #p, p[2]", "2, vec3(4.000000, 5.000000, 6.000000)" },
  { on("#sq()"), "4" },
  { on("sq()[3], #glm.polygon.new()()"), "vec3(1.000000, 1.000000, 0.000000), 0" },
  { [[local p = glm.polygon.new({vec3(1, 0, 0), vec3(2, 0, 0), vec3(3, 0, 0)})
      local seen = {}
      for k, v in pairs(p) do seen[#seen + 1] = k .. "=" .. v.x end
      return table.concat(seen, " ")]], '"1=1.0 2=2.0 3=3.0"' },
  { "local f, s, k = getmetatable(glm.polygon.new()).__pairs(7); return type(f), s, k", '"function", 7, nil' },
  { "local f = glm.polygon.__pairs(); f(5)", "error: bad argument #1 to 'f' (Polygon)" },
  { [[local p = glm.polygon.new({vec3(1, 0, 0), vec3(2, 0, 0), vec3(3, 0, 0)})
      local f = glm.polygon.__pairs(p)
      return f(p, 0), f(p, 3), f(p, 1.0), f(p, "1"), select('#', f(p, 3)), f(p, 2)]],
    "nil, nil, nil, nil, 1, 3, vec3(3.000000, 0.000000, 0.000000)" },
  { "local f = glm.polygon.__pairs(); return f(glm.polygon.new(), nil)", "nil" },
  { "glm.polygon.__len(5)", "error: bad argument #1 to '__len' (GLM_POLYGON expected, got number)" },
  { "glm.polygon.area({})", "error: bad argument #1 to 'area' (GLM_POLYGON expected, got table)" },
  { "glm.polygon.__tostring(glm.polygon.new({vec3(0, 0, 0), vec3(1, 1, 1), vec3(2, 2, 2)}))", '"Polygon<3>"' },

  -- equality: the same points in the same order, compared exactly
  { on("sq == " .. SQ .. ", sq == glm.polygon.new({vec3(1, 0, 0), vec3(1, 1, 0), vec3(0, 1, 0), vec3(0, 0, 0)}), sq == glm.polygon.new()"),
    "true, false, false" },
  { "glm.polygon.new({vec3(-0.0, 0, 0)}) == glm.polygon.new({vec3(0, 0, 0)}), glm.polygon.new() == glm.polygon.new({})", "true, true" },
  { "local p = glm.polygon.new({vec3(0/0, 0, 0)}); return glm.polygon.operator_equals(p, p), p == p", "false, true" },
  { "glm.polygon.operator_equals(glm.polygon.new(), 5)", "error: bad argument #2 to 'operator_equals' (GLM_POLYGON expected, got number)" },
  { "rawequal(glm.polygon.__eq, glm.polygon.operator_equals), rawequal(glm.polygon.__unm, glm.polygon.operator_negate), rawequal(glm.polygon.__add, glm.polygon.operator_add), rawequal(glm.polygon.__sub, glm.polygon.operator_sub), rawequal(glm.polygon.__mul, glm.polygon.operator_mul)",
    "true, true, true, true, true" },

  -- arithmetic in place: the same object comes back
  { on("rawequal(sq + vec3(1, 2, 3), sq), sq[3]"), "true, vec3(2.000000, 3.000000, 3.000000)" },
  { on("rawequal(sq - vec3(1, 1, 1), sq), sq[1], rawequal(-sq, sq), sq[1]"),
    "true, vec3(-1.000000, -1.000000, -1.000000), true, vec3(1.000000, 1.000000, 1.000000)" },
  { on("sq + 1"), "error: bad argument #2 to 'add' (vector3 expected, got number)" },
  { on("sq * mat4()"), "error: bad argument #1 to 'mul' (quat or matrix expected, got GLM_POLYGON)" },
  { on("mat2() * sq"), "error: bad argument #1 to 'mul' (invalid matrix dimensions expected, got matrix)" },
  { on("glm.polygon.operator_mul(mat3(), 5)"), "error: bad argument #2 to 'operator_mul' (GLM_POLYGON expected, got number)" },
  { on("rawequal(mat4(vec4(1, 0, 0, 0), vec4(0, 1, 0, 0), vec4(0, 0, 1, 0), vec4(1, 2, 3, 1)) * sq, sq), sq[3]"),
    "true, vec3(2.000000, 3.000000, 3.000000)" },
  -- no division by a fourth row
  { on("(mat4(vec4(2, 0, 0, 0), vec4(0, 2, 0, 0), vec4(0, 0, 2, 0), vec4(0, 0, 0, 5)) * sq)[3]"), "vec3(2.000000, 2.000000, 0.000000)" },
  { on("(mat3x4(vec4(2, 0, 0, 9), vec4(0, 3, 0, 9), vec4(0, 0, 1, 9)) * sq)[3], (mat4x3(vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1), vec3(0, 0, 7)) * sq)[1]"),
    "vec3(2.000000, 3.000000, 0.000000), vec3(0.000000, 0.000000, 7.000000)" },
  { on("math.abs((glm.angleAxis(math.pi / 2, vec3(0, 0, 1)) * sq)[2].y - 1) < 1e-6, math.abs(sq[2].x) < 1e-6"), "true, true" },
  -- the quat is not normalised: (w, x, y, z) = (2, 0, 0, 0) leaves points as they are
  { on("(quat(2, 0, 0, 0) * sq)[3]"), "vec3(1.000000, 1.000000, 0.000000)" },

  -- measures on the square
  { on("sq:area(), sq:perimeter(), sq:centroid(), sq:normalCCW()"),
    "1.0, 4.0, vec3(0.500000, 0.500000, 0.000000), vec3(0.000000, 0.000000, 1.000000)" },
  { on("sq:planeCW()"), "vec3(-0.000000, -0.000000, -1.000000), -0.0" },
  { on("sq:planeCCW(), sq:normalCW()"), "vec3(0.000000, 0.000000, 1.000000), vec3(-0.000000, -0.000000, -1.000000)" },
  { on("sq:minimalEnclosingAABB()"), "vec3(0.000000, 0.000000, 0.000000), vec3(1.000000, 1.000000, 0.000000)" },
  { "glm.polygon.new():minimalEnclosingAABB()", "vec3(0.000000, 0.000000, 0.000000), vec3(0.000000, 0.000000, 0.000000)" },
  { "local p = glm.polygon.new(); return p:area(), p:perimeter(), p:centroid(), p:isNull(), p:isfinite(), p:isConvex(), p:isSimple(), p:isPlanar()",
    "0.0, 0.0, vec3(0.000000, 0.000000, 0.000000), true, true, false, true, false" },
  { "local p = glm.polygon.new({vec3(0, 0, 0), vec3(3, 4, 0)}); return p:area(), p:isDegenerate(), p:perimeter(), p:containsSegment(vec3(0, 0, 0), vec3(1, 1, 0))",
    "0.0, true, 10.0, false" },
  { "glm.polygon.new({vec3(0, 0, 0), vec3(2, 0, 0), vec3(0, 2, 0)}):isDegenerate(), glm.polygon.new({vec3(0, 0, 0), vec3(2, 0, 0), vec3(0, 2, 0)}):isDegenerate(2)", "false, true" },
  { "glm.polygon.new({vec3(0, 0, 0), vec3(1/0, 0, 0)}):isfinite(), glm.polygon.new({vec3(0, 0, 0), vec3(1, 0, 0)}):isNull()", "false, false" },
  { on("sq:extremePoint(vec3(1, 0, 0))"), "vec3(1.000000, 0.000000, 0.000000), 1.0" },
  { "glm.polygon.new():extremePoint(vec3(1, 0, 0))", "vec3(0.000000, 0.000000, 0.000000), -inf" },
  { on("sq:projectToAxis(vec3(1, 0, 0))"), "0.0, 1.0" },
  { on("sq:projectToAxis(vec3(0, -2, 0))"), "-2.0, 0.0" },
  { "glm.polygon.new():projectToAxis(vec3(1, 0, 0))", "0.0, 0.0" },
  { on("glm.polygon.extremePoint(sq, 5)"), "error: bad argument #2 to 'extremePoint' (vector3 expected, got number)" },

  -- the plane of fewer or collinear points
  { "glm.polygon.new():planeCCW()", "vec3(0.000000, 0.000000, 0.000000), 0.0" },
  { "glm.polygon.new({vec3(1, 2, 3)}):planeCCW()", "vec3(0.000000, 0.000000, 1.000000), 3.0" },
  { "glm.polygon.new({vec3(0, 0, 0), vec3(1, 1, 0), vec3(2, 2, 0)}):planeCCW()", "vec3(0.000000, 0.000000, 1.000000), 0.0" },
  -- two points, and four collinear ones: a normal perpendicular to the first edge
  { "glm.polygon.new({vec3(0, 0, 0), vec3(1, 0, 0)}):planeCCW(), glm.polygon.new({vec3(0, 0, 2), vec3(0, 1, 2)}):planeCCW()", "vec3(0.000000, 0.000000, 1.000000), vec3(0.000000, 0.000000, 1.000000), 2.0" },
  { "local n = glm.polygon.new({vec3(0, 0, 0), vec3(1, 1, 1), vec3(2, 2, 2), vec3(3, 3, 3)}):normalCCW(); return math.abs(glm.dot(n, vec3(1, 1, 1))) < 1e-6, math.abs(glm.length(n) - 1) < 1e-6",
    "true, true" },
  -- the first non-collinear triple's turn gives the normal
  { "glm.polygon.new({vec3(0, 0, 0), vec3(0, 1, 0), vec3(1, 1, 0), vec3(1, 0, 0)}):normalCCW()", "vec3(0.000000, 0.000000, -1.000000)" },

  -- frame and edges
  { on("sq:basisU(), sq:basisV()"), "vec3(1.000000, 0.000000, 0.000000), vec3(0.000000, 1.000000, 0.000000)" },
  { "glm.polygon.new({vec3(5, 5, 5)}):basisU(), glm.polygon.new():basisV()", "vec3(1.000000, 0.000000, 0.000000), vec3(0.000000, 0.000000, 1.000000)" },
  { on("sq:edge(0)"), "vec3(0.000000, 0.000000, 0.000000), vec3(1.000000, 0.000000, 0.000000)" },
  { on("sq:edge(3)"), "vec3(0.000000, 1.000000, 0.000000), vec3(0.000000, 0.000000, 0.000000)" },
  { on("sq:edge(4)"), "vec3(0.000000, 0.000000, 0.000000), vec3(0.000000, 0.000000, 0.000000)" },
  { on("sq:edge(-1)"), "vec3(0.000000, 0.000000, 0.000000), vec3(0.000000, 0.000000, 0.000000)" },
  { "glm.polygon.new({vec3(5, 5, 5)}):edge(0)", "vec3(5.000000, 5.000000, 5.000000), vec3(5.000000, 5.000000, 5.000000)" },
  { on("sq:edge2d(1)"), "vec2(1.000000, 0.000000), vec2(1.000000, 1.000000)" },
  { "glm.polygon.new({vec3(5, 5, 5)}):edge2d(0)", "vec2(0.000000, 0.000000), vec2(0.000000, 0.000000)" },
  { on("sq:mapTo2D(2), sq:mapTo2D(9), sq:mapTo2D(vec3(3, 4, 7)), sq:mapFrom2D(vec2(3, 4))"),
    "vec2(1.000000, 1.000000), vec2(0.000000, 0.000000), vec2(3.000000, 4.000000), vec3(3.000000, 4.000000, 0.000000)" },
  { "glm.polygon.new():mapFrom2D(vec2(3, 4))", "vec3(0.000000, 0.000000, 0.000000)" },
  { on("glm.polygon.mapFrom2D(sq, vec3(3, 4, 0))"), "error: bad argument #2 to 'mapFrom2D' (vector2 expected, got vector)" },
  { on("glm.polygon.mapTo2D(sq, 2.0)"), "error: bad argument #2 to 'mapTo2D' (vector3 expected, got number)" },
  { on("sq:diagonal(0, 2)"), "vec3(0.000000, 0.000000, 0.000000), vec3(1.000000, 1.000000, 0.000000)" },
  { on("sq:diagonal(1, 7)"), "vec3(1.000000, 0.000000, 0.000000), vec3(0.000000, 0.000000, 0.000000)" },
  { on("sq:diagonalExists(0, 2), sq:diagonalExists(2, 0), sq:diagonalExists(0, 1), sq:diagonalExists(1, 1), sq:diagonalExists(1, 4)"),
    "true, true, false, false, false" },
  -- a non-convex polygon has no diagonal
  { [[local p = glm.polygon.new({vec3(0, 0, 0), vec3(4, 0, 0), vec3(4, 4, 0), vec3(2, 1, 0), vec3(0, 4, 0)})
      return p:isConvex(), p:diagonalExists(0, 2), p:diagonalExists(1, 3), p:diagonalExists(0, 3), p:diagonalExists(1, 4)]],
    "false, false, false, false, false" },
  { on("sq:pointOnEdge(0.25), sq:pointOnEdge(1.25), sq:pointOnEdge(-0.75), sq:pointOnEdge(0.625)"),
    "vec3(1.000000, 0.000000, 0.000000), vec3(1.000000, 0.000000, 0.000000), vec3(1.000000, 0.000000, 0.000000), vec3(0.500000, 1.000000, 0.000000)" },
  { "glm.polygon.new():pointOnEdge(0.5), glm.polygon.new({vec3(1, 2, 3)}):pointOnEdge(0.5), glm.polygon.new({vec3(0, 0, 0), vec3(0, 0, 0), vec3(1, 0, 0)}):pointOnEdge(0.5)",
    "vec3(0.000000, 0.000000, 0.000000), vec3(1.000000, 2.000000, 3.000000), vec3(0.000000, 0.000000, 0.000000)" },
  { on("sq:edgeNormal(0), sq:edgePlane(1)"), "vec3(0.000000, -1.000000, 0.000000), vec3(1.000000, 0.000000, 0.000000), 1.0" },
  { on("sq:edgeNormal(7).x ~= sq:edgeNormal(7).x"), "true" },

  -- shape tests
  { on("sq:isConvex(), sq:isSimple(), sq:isPlanar()"), "true, true, true" },
  -- a convex polygon is convex whichever way round it is listed
  { "glm.polygon.new({vec3(0, 0, 0), vec3(0, 1, 0), vec3(1, 1, 0), vec3(1, 0, 0)}):isConvex()", "true" },
  { "glm.polygon.new({vec3(0, 0, 0)}):isConvex(), glm.polygon.new({vec3(0, 0, 0), vec3(1, 0, 0)}):isConvex(), glm.polygon.new({vec3(0, 0, 0), vec3(1, 0, 0), vec3(5, 5, 5)}):isConvex()",
    "true, true, true" },
  -- a bow tie crosses itself
  { "glm.polygon.new({vec3(0, 0, 0), vec3(1, 1, 0), vec3(1, 0, 0), vec3(0, 1, 0)}):isSimple()", "false" },
  { "glm.polygon.new({vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 0, 0)}):isSimple()", "true" },
  { "local p = glm.polygon.new({vec3(0, 0, 0), vec3(1, 0, 0), vec3(1, 1, 0), vec3(0, 1, 0.01)}); return p:isPlanar(), p:isPlanar(0.001), p:isPlanar(nil)",
    "false, true, false" },
  { on("glm.polygon.isPlanar(sq, 'x')"), "error: bad argument #2 to 'isPlanar' (number expected, got string)" },

  -- containment
  { on("sq:contains(vec3(0.5, 0.5, 0)), sq:contains(vec3(1.5, 0.5, 0)), sq:contains(vec3(0.5, 0.5, 1e-7)), sq:contains(vec3(0.5, 0.5, 3e-7))"),
    "true, false, true, false" },
  -- a vertex level with the point counts as just below it
  { on("sq:contains(vec3(0.5, 0, 0)), sq:contains(vec3(0.5, 1, 0))"), "true, false" },
  { on("sq:containsBelow(vec3(0.5, 0.5, 0.05), 0.1), sq:containsAbove(vec3(0.5, 0.5, 0.05), 0.1), sq:contains(vec3(0.5, 0.5, 0.05), 0.1)"), "true, false, true" },
  { on("sq:containsAbove(vec3(0.5, 0.5, -0.05), 0.1), sq:containsBelow(vec3(0.5, 0.5, -0.05), 0.1), sq:containsAbove(vec3(0.5, 0.5, -0.05), nil)"), "true, false, false" },
  -- coincident first points give no frame and contain nothing
  { "glm.polygon.new({vec3(0, 0, 0), vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0)}):contains(vec3(0.2, 0.2, 0))", "false" },
  { "glm.polygon.new({vec3(0, 0, 0), vec3(1, 0, 0)}):contains(vec3(0.5, 0, 0))", "false" },
  { on("glm.polygon.contains(sq, vec2(0.5, 0.5))"), "error: bad argument #2 to 'contains' (vector3 expected, got vector)" },
  { on("sq:containsPolygon(glm.polygon.new({vec3(0.2, 0.2, 0), vec3(0.8, 0.5, 0)})), sq:containsPolygon(glm.polygon.new({vec3(0.2, 0.2, 0), vec3(1.8, 0.5, 0)})), sq:containsPolygon(glm.polygon.new()), glm.polygon.new():containsPolygon(glm.polygon.new())"),
    "true, false, true, false" },
  { on("sq:containsPolygon(glm.polygon.new({vec3(0.5, 0.5, 0.05)}), 0.1), sq:containsPolygon(glm.polygon.new({vec3(0.5, 0.5, 0.05)}))"), "true, false" },
  { on("glm.polygon.containsPolygon(sq, vec3(0, 0, 0))"), "error: bad argument #2 to 'containsPolygon' (GLM_POLYGON expected, got vector)" },
  { on("sq:containsSegment(vec3(0.2, 0.2, 0), vec3(0.8, 0.7, 0)), sq:containsSegment(vec3(0.2, 0.2, 0), vec3(1.8, 0.7, 0)), sq:containsSegment(vec3(0.2, 0.2, 0.05), vec3(0.8, 0.7, 0)), sq:containsSegment(vec3(0.2, 0.2, 0.05), vec3(0.8, 0.7, 0), 0.1)"),
    "true, false, false, true" },
  -- a segment touching an edge is not contained
  { on("sq:containsSegment(vec3(0.2, 0.2, 0), vec3(0.8, 0, 0))"), "false" },
  { on("sq:containsTriangle(vec3(0.2, 0.2, 0), vec3(0.8, 0.2, 0), vec3(0.5, 0.8, 0)), sq:containsTriangle(vec3(0.2, 0.2, 0), vec3(0.8, 0.2, 0), vec3(0.5, 1.8, 0)), sq:containsTriangle(vec3(0.2, 0.2, 0.01), vec3(0.8, 0.2, 0), vec3(0.5, 0.8, 0), 0.1)"),
    "true, false, true" },
  { on("sq:containsSegment2D(vec3(0.2, 0.2, 0), vec3(0.8, 0.8, 0)), sq:containsSegment2D(vec3(0.5, 0.5, 0), vec3(1.5, 0.5, 0)), sq:containsSegment2D(vec3(1.2, 0.2, 0), vec3(1.8, 0.8, 0))"),
    "true, false, false" },
  { on("sq:intersectsSegment2D(vec3(0.5, 0.5, 0), vec3(1.5, 0.5, 0)), sq:intersectsSegment2D(vec3(0.2, 0.2, 0), vec3(0.8, 0.8, 0)), sq:intersectsSegment2D(vec3(1.2, 0.2, 0), vec3(1.8, 0.8, 0))"),
    "true, true, false" },
  { "glm.polygon.new({vec3(0, 0, 0), vec3(1, 0, 0)}):containsSegment2D(vec3(0, 0, 0), vec3(1, 0, 0)), glm.polygon.new({vec3(0, 0, 0), vec3(1, 0, 0)}):intersectsSegment2D(vec3(0, 0, 0), vec3(1, 0, 0))",
    "false, false" },

  -- crossings
  { on("sq:intersectsRay(vec3(0.5, 0.5, 1), vec3(0, 0, -1)), sq:intersectsRay(vec3(0.5, 0.5, 1), vec3(0, 0, 1)), sq:intersectsLine(vec3(0.5, 0.5, 1), vec3(0, 0, -1)), sq:intersectsLine(vec3(0.5, 0.5, 1), vec3(0, 0, 1))"),
    "true, false, true, true" },
  { on("sq:intersectsLine(vec3(1.5, 0.5, 1), vec3(0, 0, 1)), sq:intersectsLine(vec3(0.5, 0.5, 0), vec3(1, 0, 0)), sq:intersectsLine(vec3(0.5, 0.5, 1), vec3(1, 0, 0))"),
    "false, true, false" },
  { on("sq:intersectsSegment(vec3(0.5, 0.5, 1), vec3(0.5, 0.5, -1)), sq:intersectsSegment(vec3(0.5, 0.5, 1), vec3(0.5, 0.5, 0.5)), sq:intersectsSegment(vec3(1.5, 0.5, 1), vec3(1.5, 0.5, -1))"),
    "true, false, false" },
  -- a segment within the plane: crossing an edge, or inside
  { on("sq:intersectsSegment(vec3(-1, 0.5, 0), vec3(0.5, 0.5, 0)), sq:intersectsSegment(vec3(0.2, 0.5, 0), vec3(0.5, 0.5, 0)), sq:intersectsSegment(vec3(-1, 0.5, 0), vec3(-0.5, 0.5, 0))"),
    "true, true, false" },
  { on("sq:intersectsPlane(vec3(1, 0, 0), 0.5), sq:intersectsPlane(vec3(1, 0, 0), 1), sq:intersectsPlane(vec3(1, 0, 0), 1.5), glm.polygon.new():intersectsPlane(vec3(1, 0, 0), 0)"),
    "true, true, false, false" },
  { on("glm.polygon.intersectsPlane(sq, vec3(1, 0, 0))"), "error: bad argument #3 to 'intersectsPlane' (number expected, got no value)" },

  -- finalisation: once, and a polygon kept by a finaliser reads as empty
  { [[collectgarbage()
      local calls, gc = 0, glm.polygon.__gc
      glm.polygon.__gc = function(p) calls = calls + 1; return gc(p) end
      do local p = glm.polygon.new({vec3(1, 2, 3)}) end
      collectgarbage(); collectgarbage()
      glm.polygon.__gc = gc
      return calls]], "1" },
  { [[local kept
      do
        local p = glm.polygon.new({vec3(0, 0, 0), vec3(1, 0, 0), vec3(1, 1, 0)})
        setmetatable({}, {__gc = function() kept = p end})
      end
      collectgarbage(); collectgarbage()
      local seen = 0
      for _ in pairs(kept) do seen = seen + 1 end
      kept[1] = vec3(5, 5, 5)
      return #kept, kept[1], #kept(), seen, kept:area(), kept:isNull(), kept == glm.polygon.new(), rawequal(kept + vec3(1, 1, 1), kept), #(mat3() * kept)]],
    "0, nil, 0, 0, 0.0, true, true, true, 0" },
  { [[local kept
      do
        local p = glm.polygon.new({vec3(0, 0, 0)})
        setmetatable({}, {__gc = function() kept = p end})
      end
      collectgarbage(); collectgarbage()
      return glm.polygon.__tostring(kept)]], "error: bad argument #1 to '__tostring' (Polygon)" },
  -- a finalised second polygon holds no points: contained
  { [[local kept
      do
        local p = glm.polygon.new({vec3(5, 5, 5)})
        setmetatable({}, {__gc = function() kept = p end})
      end
      collectgarbage(); collectgarbage()
      local sq = ]] .. SQ .. [[

      return sq:containsPolygon(kept), kept:containsPolygon(sq)]], "true, false" },
  { "local p = glm.polygon.new({vec3(1, 2, 3)}); glm.polygon.__gc(p); glm.polygon.__gc(p); return #p, p[1]", "0, nil" },

  -- containment against a brute-force even-odd test on random convex and
  -- concave planar polygons, turned into space, and the area against the
  -- shoelace formula
  { [[local function evenodd(pts, x, y)
        local inside, j = false, #pts
        for i = 1, #pts do
          local xi, yi, xj, yj = pts[i][1], pts[i][2], pts[j][1], pts[j][2]
          if (yi > y) ~= (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi then inside = not inside end
          j = i
        end
        return inside
      end
      local function shoelace(pts)
        local s, j = 0, #pts
        for i = 1, #pts do s = s + pts[j][1] * pts[i][2] - pts[i][1] * pts[j][2]; j = i end
        return math.abs(s) / 2
      end
      local mismatches, worstarea, tested = 0, 0, 0
      for case = 1, 300 do
        local n = 3 + case % 10
        local pts = {}
        for i = 1, n do
          -- a star around the origin: convex when every radius is equal
          local r = case % 3 == 0 and 2 or 1 + 1.5 * math.abs(math.sin(case * 7.1 + i * 3.3))
          local a = (i - 1) / n * 2 * math.pi
          pts[i] = { r * math.cos(a), r * math.sin(a) }
        end
        local q = glm.angleAxis(case * 0.37, glm.normalize(vec3(math.sin(case), math.cos(case * 1.3), 0.5)))
        local shift = vec3(math.sin(case) * 5, math.cos(case) * 5, case % 7)
        local space = {}
        for i = 1, n do space[i] = q * vec3(pts[i][1], pts[i][2], 0) + shift end
        local poly = glm.polygon.new(space)
        worstarea = math.max(worstarea, math.abs(poly:area() - shoelace(pts)) / shoelace(pts))
        for k = 1, 40 do
          local x, y = math.sin(case * 13.7 + k * 5.1) * 3, math.cos(case * 3.9 + k * 2.3) * 3
          local near = false
          for i = 1, n do
            local j = i % n + 1
            local ex, ey = pts[j][1] - pts[i][1], pts[j][2] - pts[i][2]
            local t = math.max(0, math.min(1, ((x - pts[i][1]) * ex + (y - pts[i][2]) * ey) / (ex * ex + ey * ey)))
            if math.sqrt((pts[i][1] + t * ex - x) ^ 2 + (pts[i][2] + t * ey - y) ^ 2) < 1e-3 then near = true end
          end
          if not near then
            tested = tested + 1
            if poly:contains(q * vec3(x, y, 0) + shift, 1e-4) ~= evenodd(pts, x, y) then mismatches = mismatches + 1 end
          end
        end
      end
      return mismatches, worstarea < 1e-4, tested > 10000]], "0, true, true" },
}
