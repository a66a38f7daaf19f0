#version 440
// The glass switch, fully procedural: a capsule track, deep blue off and
// peach on, whose fill follows the thumb; the thumb is a pearly white pill at
// rest and turns into clear refracting glass as it lifts.

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 viewSize;
    vec2 trackOrigin;
    vec2 trackSize;
    vec2 thumbCenter;
    vec2 thumbHalfSize;
    float onMix;
    float elevation;
    float enabledAlpha;
};

float smoothRamp(float t)
{
    t = clamp(t, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

float falloff(float x, float w) { return smoothRamp(1.0 - x / w); }
float stepRamp(float a, float b, float x) { return smoothRamp((x - a) / (b - a)); }
float quintic(float u) { return u * u * u * (u * (u * 6.0 - 15.0) + 10.0); }

float sdLiquidCapsule(vec2 p, vec2 halfSize, float skew)
{
    float r = halfSize.y;
    float h = max(0.0, halfSize.x - r);
    float y = p.y * (1.0 - clamp(skew * 0.08 * p.x / max(halfSize.x, 1.0), -0.10, 0.10));
    float dx = abs(p.x) - h;
    float dy = abs(y);
    return length(vec2(max(dx, 0.0), max(dy, 0.0))) + min(max(dx, dy), 0.0) - r;
}

vec4 sampleSwitchTrack(vec2 pt, vec2 trackCenter, vec2 trackHalf, float splitX, float mixOn)
{
    vec2 p = pt - trackCenter;
    float d = sdLiquidCapsule(p, trackHalf, 0.0);
    if (d > 0.7)
        return vec4(0.0);
    float aa = 1.0 - stepRamp(-0.6, 0.6, d);
    float v = clamp((p.y + trackHalf.y) / (2.0 * trackHalf.y), 0.0, 1.0);
    vec3 offColour = mix(vec3(0.118, 0.141, 0.290), vec3(0.078, 0.098, 0.215), v);
    vec3 onColour = mix(vec3(0.980, 0.768, 0.624), vec3(0.922, 0.658, 0.494), v);
    float fill = 1.0 - stepRamp(splitX - 2.5, splitX + 2.5, pt.x);
    float localOn = mix(mixOn, fill * clamp(1.6 * mixOn, 0.15, 1.0), 0.78);
    vec3 body = mix(offColour, onColour, localOn);
    float rim = exp(-1.5 * max(0.0, -d));
    body += mix(vec3(0.26), vec3(1.0, 0.96, 0.92) * 0.60, localOn) * rim;
    float alpha = mix(0.88, 0.98, localOn) * aa;
    return vec4(body * alpha, alpha);
}

void main()
{
    float e = elevation;
    vec2 pt = qt_TexCoord0 * viewSize;
    vec2 trackHalf = trackSize / 2.0;
    vec2 trackCenter = trackOrigin + trackHalf;
    vec4 track = sampleSwitchTrack(pt, trackCenter, trackHalf, thumbCenter.x, onMix);

    vec2 rel = pt - thumbCenter;
    float d = sdLiquidCapsule(rel, thumbHalfSize, 0.0);
    float s = sdLiquidCapsule(rel - vec2(0.0, mix(1.2, 3.8, e)), thumbHalfSize, 0.0);
    float sh = falloff(s, mix(3.0, 9.5, e)) * mix(0.22, 0.36, e);
    vec4 outside = vec4(track.rgb * (1.0 - sh), track.a + sh * (1.0 - track.a));
    if (d > 0.65) {
        fragColor = outside * enabledAlpha * qt_Opacity;
        return;
    }
    float a = 1.0 - stepRamp(-0.6, 0.55, d);
    const float hs = 0.6;
    vec2 grad = vec2(sdLiquidCapsule(rel + vec2(hs, 0.0), thumbHalfSize, 0.0)
                         - sdLiquidCapsule(rel - vec2(hs, 0.0), thumbHalfSize, 0.0),
        sdLiquidCapsule(rel + vec2(0.0, hs), thumbHalfSize, 0.0)
            - sdLiquidCapsule(rel - vec2(0.0, hs), thumbHalfSize, 0.0));
    vec2 g = normalize(grad + vec2(0.000001));

    float depth = max(0.0, -d);
    float m = quintic(clamp(1.0 - depth / mix(4.0, 10.5, e), 0.0, 1.0));
    vec2 o = -rel * 0.09 * e - g * pow(m, 1.55) * 6.2 * e;
    float spread = pow(m, 1.8) * 0.85 * e;
    vec4 sR = sampleSwitchTrack(pt + 1.04 * o + g * spread, trackCenter, trackHalf, thumbCenter.x, onMix);
    vec4 sG = sampleSwitchTrack(pt + o, trackCenter, trackHalf, thumbCenter.x, onMix);
    vec4 sB = sampleSwitchTrack(pt + 0.96 * o - g * spread, trackCenter, trackHalf, thumbCenter.x, onMix);
    vec3 backing = vec3(0.055, 0.068, 0.155);
    vec3 refracted = vec3(sR.r + backing.r * (1.0 - sR.a), sG.g + backing.g * (1.0 - sG.a),
        sB.b + backing.b * (1.0 - sB.a));

    float slope = m * mix(0.45, 0.92, e);
    vec3 n = normalize(vec3(g * slope, sqrt(max(0.06, 1.0 - slope * slope))));
    vec3 L1 = normalize(vec3(-0.48, -0.76, 0.52));
    vec3 L2 = normalize(vec3(0.52, 0.72, 0.46));
    vec3 v = vec3(0.0, 0.0, 1.0);
    float fresnel = pow(1.0 - clamp(dot(n, v), 0.0, 1.0), 2.8);
    float mainLight = pow(max(0.0, dot(reflect(-L1, n), v)), 24.0);
    float rimLight = pow(max(0.0, dot(reflect(-L2, n), v)), 18.0);
    float rimLine = exp(-1.35 * depth);
    vec3 liquid = refracted + vec3(1.0) * fresnel * 0.24 + vec3(1.0, 0.98, 0.95) * mainLight * 0.58
        + vec3(0.96, 0.80, 0.68) * rimLight * 0.36 + vec3(1.0) * rimLine * 0.68;

    float w = clamp((rel.y + thumbHalfSize.y) / max(1.0, 2.0 * thumbHalfSize.y), 0.0, 1.0);
    vec3 solid = mix(vec3(1.0), vec3(0.93, 0.94, 0.97), w) + vec3(1.0) * rimLine * 0.15;
    float reveal = stepRamp(0.05, 0.85, e);
    vec3 thumb = mix(solid, liquid, reveal);
    float thumbAlpha = mix(1.0, 0.94, reveal);
    vec4 inside = vec4(thumb * thumbAlpha, thumbAlpha);
    fragColor = mix(outside, inside, a) * enabledAlpha * qt_Opacity;
}
