# The glass controls (springs, pointer rules, shaders baked at build time) and
# the winter look (season, switch card, painted decorations).
target_link_libraries(qv_style PUBLIC qv_engine)
target_sources(qv_style PRIVATE
    GlassSpring.cpp GlassSpring.h
    GlassRenderer.cpp GlassRenderer.h
    GlassToggleModel.cpp GlassToggleModel.h
    GlassSegmentModel.cpp GlassSegmentModel.h
    GlassListModel.cpp GlassListModel.h
    GlassPickerLayout.cpp GlassPickerLayout.h
    SnowParticles.cpp SnowParticles.h
    GarlandGeometry.cpp GarlandGeometry.h
    SnowCrestGeometry.cpp SnowCrestGeometry.h
    WinterTheme.cpp WinterTheme.h
    DrawingGate.cpp DrawingGate.h
    FrameTicker.cpp FrameTicker.h
    PictureBands.cpp PictureBands.h
    RimPicture.cpp RimPicture.h
    SpriteDecoration.cpp SpriteDecoration.h
    ImageShadow.cpp ImageShadow.h
    WinterDecoration.cpp WinterDecoration.h
    HolidaySnowfall.cpp HolidaySnowfall.h
    NightSky.cpp NightSky.h
    RadialGlow.cpp RadialGlow.h
    SnowShelter.cpp SnowShelter.h
    HolidayGarland.cpp HolidayGarland.h
    HolidayCabinGlow.cpp HolidayCabinGlow.h
    HolidaySnowCrest.cpp HolidaySnowCrest.h)
qt_target_qml_sources(qv_style QML_FILES
    GlassToggle.qml
    PeachToggle.qml
    SegmentedGlassBar.qml
    GlassOptionList.qml
    GlassPickerPopover.qml)
qt_add_shaders(qv_style "qv_style_glass_shaders"
    PREFIX "/qt/qml/Quorvanel/Style"
    FILES shaders/glasslens.frag shaders/glasstoggle.frag)
