# The project's own GIF87a encoder, checked against giflib: giflib decodes what it writes,
# and writes the same bytes for the same pictures.
find_library(KRO_ENCODER_TEST_GIFLIB gif REQUIRED)
kro_add_test(kro_gif_encoder_test ${CMAKE_CURRENT_LIST_DIR}/gif_encoder_test.cpp
             LIBS kro_gif_encoder kro_gif_lib ${KRO_ENCODER_TEST_GIFLIB})
