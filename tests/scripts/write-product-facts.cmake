# Writes the product's facts, every name set to $ENV{PCPOS_TEST_TEXT}, the
# way the build writes them: product.env, Version.h (from the console's own
# template) and the four-field version of $ENV{PCPOS_TEST_VERSION}.
#   cmake -DSOURCE_DIR=<checkout> -DOUT=<folder> -P write-product-facts.cmake
include(${SOURCE_DIR}/cmake/ProductFormats.cmake)
set(PCPOS_PRODUCT_NAME "$ENV{PCPOS_TEST_TEXT}")
set(PCPOS_COMPANY_NAME "$ENV{PCPOS_TEST_TEXT}")
set(PCPOS_FILE_DESCRIPTION "$ENV{PCPOS_TEST_TEXT}")
set(PCPOS_VERSION "$ENV{PCPOS_TEST_VERSION}")
pcpos_four_field_version(PCPOS_FILE_VERSION "${PCPOS_VERSION}")
foreach(fact PRODUCT_NAME COMPANY_NAME FILE_DESCRIPTION FILE_VERSION)
  pcpos_cxx_string(PCPOS_CXX_${fact} "${PCPOS_${fact}}")
endforeach()
configure_file(${SOURCE_DIR}/console/Version.h.in ${OUT}/Version.h @ONLY)
pcpos_write_product_env(${OUT}/product.env)
