// MD5
