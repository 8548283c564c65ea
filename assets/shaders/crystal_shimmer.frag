// Crystal shimmer: a band of light sweeps across the layer, brightening its cool colours.
// Uniforms: time (s), the layer's width and height, the layer image.
#ifdef GL_ES
precision mediump float;
#endif
uniform float uTime;
uniform float uWidth;
uniform float uHeight;
uniform sampler2D uImage;
varying vec2 vUv;

void main()
{
    vec4 c = texture2D(uImage, vUv);
    float x = vUv.x * uWidth + vUv.y * uHeight * 0.5;
    float band = fract((x - uTime * 180.0) / (uWidth * 1.5));
    float glow = smoothstep(0.0, 0.04, band) * (1.0 - smoothstep(0.04, 0.1, band));
    float cool = clamp(c.b - c.r * 0.5, 0.0, 1.0);
    c.rgb += vec3(0.6, 0.9, 1.0) * glow * cool * c.a * 0.8;
    gl_FragColor = c;
}
