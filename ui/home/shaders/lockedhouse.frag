#version 440
// A house not yet reached: blurred, partly grey and dimmed. One pass of a
// 49-tap Gaussian-weighted blur is enough at the small radii the track uses.

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 texel;      // one pixel of the source, in texture coordinates
    float radius;    // blur radius in pixels; 0 draws the picture sharp
    float grey;      // 0 keeps the colours, 1 is fully grey
    float dim;       // the picture's own opacity
};

layout(binding = 1) uniform sampler2D source;

void main()
{
    vec4 sum = vec4(0.0);
    float weight = 0.0;
    if (radius <= 0.01) {
        sum = texture(source, qt_TexCoord0);
        weight = 1.0;
    } else {
        for (int y = -3; y <= 3; ++y) {
            for (int x = -3; x <= 3; ++x) {
                vec2 o = vec2(float(x), float(y)) / 3.0;
                float d = dot(o, o);
                float w = exp(-d * 1.5);
                sum += texture(source, qt_TexCoord0 + o * radius * texel) * w;
                weight += w;
            }
        }
    }
    vec4 c = sum / weight;
    // Premultiplied colour: the grey of the premultiplied colour stays premultiplied.
    float luma = dot(c.rgb, vec3(0.299, 0.587, 0.114));
    c.rgb = mix(c.rgb, vec3(luma), grey);
    fragColor = c * dim * qt_Opacity;
}
