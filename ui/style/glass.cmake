# The glass controls' shaders, baked at build time, and the winter
# decorations (painted items that read the engine's season rule).
find_package(Qt6 REQUIRED COMPONENTS ShaderTools)
target_link_libraries(qv_style PUBLIC qv_engine Qt6::Qml Qt6::Quick)
qt_add_shaders(qv_style "qv_style_glass_shaders"
    PREFIX "/qt/qml/Quorvanel/Style"
    FILES shaders/glasslens.frag shaders/glasstoggle.frag)
