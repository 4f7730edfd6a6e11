// MD5Test
