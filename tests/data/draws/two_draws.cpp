// Statements the draw check must find (lines 3, 4, 6) and must let pass (the rest).
void f() {
    p.pos = Vec2(x + random11(), y + random11());
    Color4F c(clamp01(startColor.r + startColorVar.r * random11()),
              clamp01(startColor.g + startColorVar.g * random11()));
    int n = lrand48() % 3 + lrand48() % 2;
    const float one = random11();  // random11() random11() in a comment
    const char* s = "lrand48() lrand48()";
    int t = drag ? 10 + below(80) : 1 + below(8);
    std::string k = pn::ns::name(below(2));
}
