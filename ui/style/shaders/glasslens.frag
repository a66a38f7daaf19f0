#version 440
// The lens of liquid glass over a strip of labels: it refracts and slightly
// magnifies what lies beneath, splits colours at its rim, casts a soft shadow
// and carries rim highlights, all driven by its elevation (0 resting flat,
// 1 lifted by the pointer). Lengths are in points of the view, y downwards.

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 viewSize;
    vec2 lensCenter;
    vec2 lensHalfSize;
    float elevation;
    float velocitySkew;
};

// Premultiplied labels, the same size as the view.
layout(binding = 1) uniform sampler2D labels;

float smoothRamp(float t)
{
    t = clamp(t, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

float falloff(float x, float w) { return smoothRamp(1.0 - x / w); }
float stepRamp(float a, float b, float x) { return smoothRamp((x - a) / (b - a)); }
float quintic(float u) { return u * u * u * (u * (u * 6.0 - 15.0) + 10.0); }

// Signed distance to a horizontal capsule; a skew thins one end into a drop.
float sdLiquidCapsule(vec2 p, vec2 halfSize, float skew)
{
    float r = halfSize.y;
    float h = max(0.0, halfSize.x - r);
    float y = p.y * (1.0 - clamp(skew * 0.08 * p.x / max(halfSize.x, 1.0), -0.10, 0.10));
    float dx = abs(p.x) - h;
    float dy = abs(y);
    return length(vec2(max(dx, 0.0), max(dy, 0.0))) + min(max(dx, dy), 0.0) - r;
}

void main()
{
    float e = elevation;
    vec2 pt = qt_TexCoord0 * viewSize;
    vec4 base = texture(labels, qt_TexCoord0);
    vec2 rel = pt - lensCenter;
    float d = sdLiquidCapsule(rel, lensHalfSize, velocitySkew);

    float s = sdLiquidCapsule(rel - vec2(0.0, mix(1.0, 4.2, e)), lensHalfSize, velocitySkew);
    float sh = falloff(s, mix(3.5, 11.0, e)) * mix(0.14, 0.38, e);
    vec4 outside = vec4(base.rgb * (1.0 - sh), base.a + sh * (1.0 - base.a));
    if (d > 0.65) {
        fragColor = outside * qt_Opacity;
        return;
    }
    float a = 1.0 - stepRamp(-0.65, 0.55, d);

    const float hs = 0.75;
    vec2 grad = vec2(sdLiquidCapsule(rel + vec2(hs, 0.0), lensHalfSize, velocitySkew)
                         - sdLiquidCapsule(rel - vec2(hs, 0.0), lensHalfSize, velocitySkew),
        sdLiquidCapsule(rel + vec2(0.0, hs), lensHalfSize, velocitySkew)
            - sdLiquidCapsule(rel - vec2(0.0, hs), lensHalfSize, velocitySkew));
    vec2 g = normalize(grad + vec2(0.000001));
    vec2 tangent = vec2(-g.y, g.x);

    float depth = max(0.0, -d);
    float m = quintic(clamp(1.0 - depth / mix(4.8, 12.2, e), 0.0, 1.0));
    vec2 o = -rel * mix(0.014, 0.082, e) - g * pow(m, 1.62) * mix(1.8, 6.6, e);
    float spread = pow(m, 1.8) * mix(0.20, 0.92, e);
    float j = pow(m, 2.5) * mix(0.15, 0.52, e);

    vec3 sum = vec3(0.0);
    for (int k = -1; k <= 1; ++k) {
        vec2 p = pt + tangent * float(k) * j;
        vec4 sR = texture(labels, (p + 1.04 * o + g * spread) / viewSize);
        vec4 sG = texture(labels, (p + o) / viewSize);
        vec4 sB = texture(labels, (p + 0.96 * o - g * spread) / viewSize);
        sum += vec3(sR.r + 0.055 * (1.0 - sR.a), sG.g + 0.067 * (1.0 - sG.a), sB.b + 0.152 * (1.0 - sB.a));
    }
    vec3 refracted = sum / 3.0;

    float slope = m * mix(0.55, 0.92, e);
    vec3 n = normalize(vec3(g * slope, sqrt(max(0.06, 1.0 - slope * slope))));
    vec3 L1 = normalize(vec3(-0.48, -0.76, 0.52));
    vec3 L2 = normalize(vec3(0.52, 0.72, 0.46));
    vec3 v = vec3(0.0, 0.0, 1.0);
    float fresnel = pow(1.0 - clamp(dot(n, v), 0.0, 1.0), 3.0);
    float mainLight = pow(max(0.0, dot(reflect(-L1, n), v)), 26.0);
    float rimLight = pow(max(0.0, dot(reflect(-L2, n), v)), 20.0);
    float rimLine = exp(-1.35 * depth);
    float diagonal = 0.46 + 0.54 * pow(abs(dot(g, normalize(vec2(-0.62, -0.78)))), 1.5);

    vec3 peach = vec3(0.957, 0.706, 0.549);
    vec3 glass = refracted + peach * mix(0.042, 0.022, e) * (1.0 - 0.6 * m)
        + vec3(1.0) * fresnel * mix(0.11, 0.23, e)
        + vec3(1.0, 0.98, 0.95) * mainLight * mix(0.22, 0.54, e)
        + mix(vec3(0.78, 0.86, 1.0), peach, 0.5) * rimLight * mix(0.15, 0.35, e)
        + mix(peach, vec3(1.0), 0.75) * rimLine * diagonal * mix(0.48, 0.80, e);
    float glassAlpha = mix(0.88, 0.95, e);
    vec4 inside = vec4(glass * glassAlpha, glassAlpha);
    fragColor = mix(outside, inside, a) * qt_Opacity;
}
