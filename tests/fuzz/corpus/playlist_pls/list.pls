[playlist]
NumberOfEntries=2
File1=http://a.example.org/live
Title1=Radio
File2=/local/path
File3=http://b.example.org/x.m3u
Version=2
